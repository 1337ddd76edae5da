// How a caller's buffer reaches expat: only when it could complete
// something, and in slices.
//
// Rescans. expat parses an incomplete token again from its start on every
// call that hands it more bytes: fed a huge token in tiny pieces it would
// cost quadratic time. expat 2.6.0 added a deferral against that, which also
// keeps back whatever a small buffer completes (such as the last '>' of a
// document); older expats have none. So the feed turns expat's deferral off
// and decides itself, with any expat, when expat sees new bytes. While
// expat holds an incomplete token, a non-final buffer is handed to it (with
// the bytes kept before it) when it
// - could complete something: it holds a byte 0x3E or 0x3B, while expat and
//   the feed hold at most kPromptHoldBytes between them. Every token that
//   can complete the document or the markup before it ends with '>', and a
//   reference with ';'; both have such a byte in each encoding that expat
//   knows, the last but one in UTF-16LE, so a buffer right after one that
//   ended in such a byte counts too;
// - or has grown the hold: with the bytes kept before it, it brings at
//   least 1/kRescanShare of the bytes expat holds. This alone bounds how
//   far into or past a long token an error goes unseen.
// Any other buffer is kept by the feed, which holds less than an eighth of
// what expat holds, until the next buffer that is handed: that one joins
// the kept bytes when it is no longer than what expat would rescan, so that
// expat rescans once, and follows them otherwise. A rescan reads at most the bytes held, so it costs at
// most kPromptHoldBytes, or kRescanShare times the bytes that arrived since
// the last one: the feed stays linear, and a long token fed in tiny pieces
// is rescanned a few times, not once per piece.
//
// Slices. An expat built with context bytes (expat_copies_input.h) copies
// every buffer it is handed into a buffer of its own before it parses it.
// Handed a whole document at once it would hold a second copy of the
// document beside the tree; handed slices of kParseSliceBytes it holds one
// slice, plus the token that a slice may cut, and the copy stays in the
// processor's cache. A slice is never smaller than what expat holds, so
// that a token longer than a slice is rescanned only as often as it
// doubles. Only the last slice carries the final flag. The price: after
// every non-final parse expat counts the lines and columns of what it
// parsed, which a single final buffer skips. An expat without context bytes
// parses a buffer in place when it holds nothing from earlier ones, so a
// whole document in one final buffer goes to it in one call, whatever its
// size: no copy, and no counting.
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

#include "parser_stack.h"

// Slices of 64 KiB keep expat's buffer for them (128 KiB) within a small
// L2 cache (docs/performance.md has the sizes tried). A buffer of at most
// kWholeBufferBytes goes to expat whole: its copy (in a buffer of at most
// the same size, as expat doubles from 1 KiB) is a few MiB at most, and a
// final one then skips the counting of lines. The tests compile the
// library with tiny slices, to put slice boundaries anywhere in short
// documents.
#ifdef BKZOVA_TEST_PARSE_SLICE_BYTES
constexpr std::size_t kParseSliceBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
constexpr std::size_t kWholeBufferBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
#else
constexpr std::size_t kParseSliceBytes = 64 * 1024;
constexpr std::size_t kWholeBufferBytes = 4 * 1024 * 1024;
#endif
// Tokens up to this long are always parsed in the call that completes
// them. A start tag that long is rare.
constexpr std::uint64_t kPromptHoldBytes = 4 * 1024;
// An error inside or just past a long token shows once an eighth of the
// bytes held has arrived since the last rescan, at the latest.
constexpr std::uint64_t kRescanShare = 8;

class ExpatFeed {
 public:
  ExpatFeed() = default;
  ExpatFeed(const ExpatFeed&) = delete;
  ExpatFeed& operator=(const ExpatFeed&) = delete;

  // Turns off the reparse deferral of an expat that has one: from then on
  // expat parses whatever it is handed, as an older expat does.
  static void Prepare(XML_Parser parser);
  // Takes `count` bytes (not negative): hands them to expat, with the bytes
  // kept before them, or keeps them as above; a final buffer is always
  // handed, its last slice with the final flag. False as soon as expat
  // reports an error, in whichever slice, or when no memory is left to keep
  // the bytes; nothing more is fed then.
  bool Feed(XML_Parser parser, const char* bytes, int count, bool final);
  // Frees the kept bytes: the document has ended or failed.
  void Release() noexcept { kept.release(); }

 private:
  // Whether the non-final buffer `bytes` is to reach expat now.
  bool ShouldHand(const char* bytes, std::size_t count) const;
  // Hands the kept bytes and then `bytes` to expat; forgets the kept ones.
  bool HandWithKept(XML_Parser parser, const char* bytes, std::size_t count, bool final);
  // Hands `count` bytes to expat in slices.
  bool Hand(XML_Parser parser, const char* bytes, std::size_t count, bool final);
  // Appends to the kept bytes; false when no memory is left.
  bool Keep(const char* bytes, std::size_t count) noexcept;
  // Recounts `held` after a parse that was handed `handed` more bytes.
  void Count(XML_Parser parser, std::uint64_t handed);

  std::uint64_t fed = 0;     // bytes handed to expat so far
  std::uint64_t held = 0;    // at least the bytes that expat has not parsed
  ParserText kept;           // bytes taken from the caller and not yet handed
  bool endedInMark = false;  // the last byte taken was 0x3E or 0x3B
  bool finished = false;     // the final buffer has been handed
};
