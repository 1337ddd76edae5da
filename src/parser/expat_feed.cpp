#include "expat_feed.h"

#include <cstring>
#include <new>

#include "expat_byte_index.h"
#include "expat_copies_input.h"
#include "expat_deferral.h"

namespace {

// expat takes a count as an int: no slice is longer than this.
constexpr std::size_t kMostSliceBytes = std::size_t{1} << 30;

bool IsMark(char byte) { return byte == '>' || byte == ';'; }

bool HoldsMark(const char* bytes, std::size_t count) {
  return std::memchr(bytes, '>', count) != nullptr || std::memchr(bytes, ';', count) != nullptr;
}

}  // namespace

void ExpatFeed::Prepare(XML_Parser parser) {
  if (ExpatHasReparseDeferral()) XML_SetReparseDeferralEnabled(parser, XML_FALSE);
}

bool ExpatFeed::Feed(XML_Parser parser, const char* bytes, int count, bool final) {
  const std::size_t size = static_cast<std::size_t>(count);
  bool taken;
  if (final || finished) {
    finished = true;
    taken = HandWithKept(parser, bytes, size, true);
  } else {
    const bool hand = ShouldHand(bytes, size);
    if (size > 0) endedInMark = IsMark(bytes[size - 1]);
    taken = hand ? HandWithKept(parser, bytes, size, false) : Keep(bytes, size);
  }
  // The kept bytes live no longer than the document.
  if (!taken || finished) Release();
  return taken;
}

bool ExpatFeed::ShouldHand(const char* bytes, std::size_t count) const {
  // Nothing held: expat parses all that this buffer completes, and holds
  // no more than the token it ends in.
  if (held == 0) return true;
  const std::uint64_t arrived = std::uint64_t{kept.size()} + count;
  if (arrived * kRescanShare >= held || arrived > kMostSliceBytes) return true;
  if (held + kept.size() > kPromptHoldBytes) return false;
  return endedInMark || HoldsMark(bytes, count);
}

bool ExpatFeed::HandWithKept(XML_Parser parser, const char* bytes, std::size_t count, bool final) {
  if (kept.size() == 0) return Hand(parser, bytes, count, final);
  // A buffer no longer than what expat would rescan joins the kept bytes,
  // so that expat rescans once; a longer one follows them, and pays for the
  // second rescan itself.
  const std::uint64_t rescan = held + kept.size();
  const bool joins = count <= kParseSliceBytes || count <= rescan;
  if (joins && !Keep(bytes, count)) return false;
  const std::size_t before = kept.size();
  kept.clear();  // its bytes stay where they are until it is written again
  const bool handed = joins ? Hand(parser, kept.data(), before, final)
                            : Hand(parser, kept.data(), before, false) && Hand(parser, bytes, count, final);
  // Room for a long token's bytes is not kept for the next one.
  if (kept.capacity() > kParseSliceBytes) Release();
  return handed;
}

bool ExpatFeed::Hand(XML_Parser parser, const char* bytes, std::size_t count, bool final) {
  // A whole document in one final buffer, nothing handed before: an expat
  // that parses in place takes it in one call.
  const bool inPlace = count > kWholeBufferBytes && final && fed == 0 && !ExpatCopiesInput();
  std::size_t offset = 0;
  do {
    std::size_t slice = count - offset;
    if (count > kWholeBufferBytes && !inPlace) {
      // A slice as long as the token that expat holds, once that token is
      // longer than a prompt one: the token is rescanned once per doubling.
      const std::size_t least = held > kPromptHoldBytes ? static_cast<std::size_t>(held) : 0;
      const std::size_t most = least > kParseSliceBytes ? least : kParseSliceBytes;
      if (slice > most) slice = most;
    }
    if (slice > kMostSliceBytes) slice = kMostSliceBytes;
    const bool last = offset + slice == count;
    if (XML_Parse(parser, bytes + offset, static_cast<int>(slice), final && last ? 1 : 0) ==
        XML_STATUS_ERROR) {
      return false;
    }
    Count(parser, static_cast<std::uint64_t>(slice));
    offset += slice;
  } while (offset < count);
  return true;
}

bool ExpatFeed::Keep(const char* bytes, std::size_t count) noexcept {
  if (count == 0) return true;
  try {
    kept.append(bytes, count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ExpatFeed::Count(XML_Parser parser, std::uint64_t handed) {
  fed += handed;
  held += handed;  // expat may have parsed none of them
  const std::int64_t known = ExpatHeldBytes(parser, fed);
  if (known >= 0 && static_cast<std::uint64_t>(known) < held) held = static_cast<std::uint64_t>(known);
}
