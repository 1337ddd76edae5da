#include "expat_feed.h"

#include <type_traits>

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
  // Between calls, expat's current byte index is where its last parse
  // stopped: the first byte it holds. It is unknown (-1) after expat moved
  // its buffer without parsing; then nothing was parsed since parsedTo.
  const std::uint64_t bound = fed - parsedTo;
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
  const std::int64_t index = XML_GetCurrentByteIndex64(parser);
  if (index < 0) return bound;
  const std::uint64_t held = fed - static_cast<std::uint64_t>(index);
#else
  // A 32-bit index wraps after 4 GiB; the bytes held always fit in it.
  const XML_Index index = XML_GetCurrentByteIndex(parser);
  if (index == -1) return bound;
  using IndexBits = std::make_unsigned_t<XML_Index>;
  const std::uint64_t held =
      static_cast<IndexBits>(static_cast<IndexBits>(fed) - static_cast<IndexBits>(index));
#endif
  return held <= bound ? held : bound;
}
