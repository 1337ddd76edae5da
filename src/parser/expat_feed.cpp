#include "expat_feed.h"

#include <cstring>

#include "expat_byte_index.h"
#include "expat_copies_input.h"
#include "expat_deferral.h"

bool ExpatFeed::Feed(XML_Parser parser, const char* bytes, int count, bool final) {
  const bool wholeDocument = final && fed == 0;  // nothing handed before, nothing held
  const int sliceBytes =
      count <= kWholeBufferBytes || (wholeDocument && !ExpatCopiesInput()) ? count : kParseSliceBytes;
  int offset = 0;
  do {
    const int slice = count - offset < sliceBytes ? count - offset : sliceBytes;
    const bool last = offset + slice == count;
    if (XML_Parse(parser, bytes + offset, slice, final && last ? 1 : 0) == XML_STATUS_ERROR) return false;
    Count(parser, static_cast<std::uint64_t>(slice));
    offset += slice;
  } while (offset < count);
  return final || Settle(parser, bytes, count);
}

bool ExpatFeed::Settle(XML_Parser parser, const char* bytes, int count) {
  const bool afterGt = endedInGt;
  if (count > 0) endedInGt = bytes[count - 1] == '>';
  sinceRescan += static_cast<std::uint64_t>(count);
  if (held == 0) {
    sinceRescan = 0;
    return true;
  }
  if (!ExpatHasReparseDeferral()) return true;
  const bool grown = sinceRescan * kRescanShare >= held;
  // Searched only when it decides: a large buffer has grown the hold.
  const auto couldComplete = [&] {
    return afterGt || std::memchr(bytes, '>', static_cast<std::size_t>(count)) != nullptr;
  };
  if (held <= kPromptHoldBytes ? !grown && !couldComplete() : !grown || !couldComplete()) return true;
  sinceRescan = 0;
  XML_SetReparseDeferralEnabled(parser, XML_FALSE);
  const bool parsed = XML_Parse(parser, "", 0, 0) != XML_STATUS_ERROR;
  XML_SetReparseDeferralEnabled(parser, XML_TRUE);
  if (parsed) Count(parser, 0);
  return parsed;
}

void ExpatFeed::Count(XML_Parser parser, std::uint64_t handed) {
  fed += handed;
  held += handed;  // expat may have parsed none of them
  const std::int64_t known = ExpatHeldBytes(parser, fed);
  if (known >= 0 && static_cast<std::uint64_t>(known) < held) held = static_cast<std::uint64_t>(known);
}
