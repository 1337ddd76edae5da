#include "expat_feed.h"

#include "expat_byte_index.h"
#include "expat_deferral.h"

bool ExpatFeed::Feed(XML_Parser parser, const char* bytes, int count, bool final) {
  const int sliceBytes = count <= kWholeBufferBytes ? count : kParseSliceBytes;
  int offset = 0;
  do {
    const int slice = count - offset < sliceBytes ? count - offset : sliceBytes;
    const bool last = offset + slice == count;
    if (XML_Parse(parser, bytes + offset, slice, final && last ? 1 : 0) == XML_STATUS_ERROR) return false;
    fed += static_cast<std::uint64_t>(slice);
    offset += slice;
  } while (offset < count);
  return final || Settle(parser);
}

bool ExpatFeed::Settle(XML_Parser parser) {
  const std::uint64_t held = HeldBytes(parser);
  parsedTo = fed - held;
  if (held == 0 || held > kPromptHoldBytes || !ExpatHasReparseDeferral()) return true;
  XML_SetReparseDeferralEnabled(parser, XML_FALSE);
  const bool parsed = XML_Parse(parser, "", 0, 0) != XML_STATUS_ERROR;
  XML_SetReparseDeferralEnabled(parser, XML_TRUE);
  if (parsed) parsedTo = fed - HeldBytes(parser);
  return parsed;
}

std::uint64_t ExpatFeed::HeldBytes(XML_Parser parser) const {
  // When expat does not know its index, nothing was parsed since parsedTo.
  const std::uint64_t bound = fed - parsedTo;
  const std::int64_t held = ExpatHeldBytes(parser, fed);
  if (held < 0) return bound;
  return static_cast<std::uint64_t>(held) <= bound ? static_cast<std::uint64_t>(held) : bound;
}
