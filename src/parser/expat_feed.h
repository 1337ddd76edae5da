// How a caller's buffer reaches expat: in slices, and so that whatever a
// non-final buffer completes is parsed before the call returns.
//
// Slices. An expat built with context bytes (expat_copies_input.h) copies
// every buffer it is handed into a buffer of its own before it parses it.
// Handed a whole document at once it would hold a second copy of the
// document beside the tree; handed slices of kParseSliceBytes it holds one
// slice, plus the token that a slice may cut, and the copy stays in the
// processor's cache. Only the last slice carries the final flag. The price:
// after every non-final parse expat counts the lines and columns of what it
// parsed, which a single final buffer skips. An expat without context bytes
// parses a buffer in place when it holds nothing from earlier ones, so a
// whole document in one final buffer goes to it in one call, whatever its
// size: no copy, and no counting.
//
// Prompt streaming. expat defers reparsing an incomplete token until the
// bytes it holds have doubled (or the final buffer comes), so that a huge
// token fed in tiny pieces is not scanned again on every call: quadratic
// time otherwise. The deferral also keeps back whatever a small buffer
// completes, such as the last '>' of a document. So after a non-final
// buffer expat is made to parse what it holds at once (deferral off, an
// empty non-final parse, deferral on again) when the buffer
// - could have completed something: it holds a byte 0x3E. Every token that
//   can complete a document or the markup before it ends with '>', which
//   has a byte 0x3E in each encoding that expat knows, the last but one in
//   UTF-16LE: so a buffer right after one that ended in 0x3E counts too;
// - or has grown the hold: the bytes handed since the last such parse are
//   at least 1/kRescanShare of the bytes held, which bounds how far into a
//   long token an error goes unseen.
// Either is enough while expat holds at most kPromptHoldBytes; a larger
// hold takes both. A rescan reads at most the bytes held, so it costs at
// most kPromptHoldBytes, or kRescanShare times the bytes handed since the
// last one: the feed stays linear, and a long token fed in tiny pieces is
// rescanned a few times, not once per piece.
//
// The bytes held. Between calls, expat's current byte index is where its
// last parse stopped: the first byte it holds. It is unknown (-1) after
// expat moved its buffer and has not parsed since; expat then consumed
// nothing since the last count, so it holds the bytes counted then plus
// those handed since. The count is renewed after every parse, so it is
// always a true bound, and exact whenever expat's index is known.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdint>

// Slices of 64 KiB keep expat's buffer for them (128 KiB) within a small
// L2 cache (docs/performance.md has the sizes tried). A buffer of at most
// kWholeBufferBytes goes to expat whole: its copy (in a buffer of at most
// the same size, as expat doubles from 1 KiB) is a few MiB at most, and a
// final one then skips the counting of lines. The tests compile the
// library with tiny slices, to put slice boundaries anywhere in short
// documents.
#ifdef BKZOVA_TEST_PARSE_SLICE_BYTES
constexpr int kParseSliceBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
constexpr int kWholeBufferBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
#else
constexpr int kParseSliceBytes = 64 * 1024;
constexpr int kWholeBufferBytes = 4 * 1024 * 1024;
#endif
// Tokens up to half of this are always parsed in the call that completes
// them: while no token is longer, expat never holds more, as its deferral
// ends once the bytes held have doubled. A start tag that long is rare.
constexpr std::uint64_t kPromptHoldBytes = 4 * 1024;
// An error inside a long token shows once the token has grown by an eighth
// since the last rescan, at the latest.
constexpr std::uint64_t kRescanShare = 8;

class ExpatFeed {
 public:
  // Hands `count` bytes (not negative) to expat, whole or in slices, the
  // final flag on the last slice only, and settles a non-final buffer as
  // above. False as soon as expat reports an error, in whichever slice;
  // nothing more is fed then.
  bool Feed(XML_Parser parser, const char* bytes, int count, bool final);

 private:
  // Makes expat parse what the buffer `bytes` left it holding, if that is
  // little and the buffer could have completed something. False when that
  // parse reports an error.
  bool Settle(XML_Parser parser, const char* bytes, int count);
  // Recounts `held` after a parse that was handed `handed` more bytes.
  void Count(XML_Parser parser, std::uint64_t handed);

  std::uint64_t fed = 0;          // bytes handed to expat so far
  std::uint64_t held = 0;         // at least the bytes that expat has not parsed
  std::uint64_t sinceRescan = 0;  // bytes handed since the last settling parse
  bool endedInGt = false;         // the last byte handed was 0x3E
};
