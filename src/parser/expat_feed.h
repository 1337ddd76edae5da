// How a caller's buffer reaches expat: in slices, and so that whatever a
// non-final buffer completes is parsed before the call returns.
//
// Slices. expat copies every buffer it is handed into a buffer of its own
// before it parses it. Handed a whole document at once it would hold a
// second copy of the document beside the tree; handed slices of
// kParseSliceBytes it holds one slice, plus the token that a slice may cut,
// and the copy stays in the processor's cache. Only the last slice carries
// the final flag. The price: after every non-final parse expat counts the
// lines and columns of what it parsed, about 12 instructions a byte, which
// a single final buffer skips.
//
// Prompt streaming. expat defers reparsing an incomplete token until the
// bytes it holds have doubled (or the final buffer comes), so that a huge
// token fed in tiny pieces is not scanned again on every call: quadratic
// time otherwise. The deferral also keeps back whatever a small buffer
// completes, such as the last '>' of a document. So after a non-final
// buffer in which expat still holds at most kPromptHoldBytes, expat is made
// to parse them at once: deferral off, an empty non-final parse, deferral on
// again. That rescans at most kPromptHoldBytes per call; a held token longer
// than that is left to expat's own deferral, which keeps the whole feed
// linear.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdint>

// Slices of 64 KiB: measured against 16 KiB to 1 MiB, as fast as the larger
// ones (16 KiB was slower), and expat's buffer for them (128 KiB) stays in
// a small L2 cache. A buffer of at most kWholeBufferBytes goes to expat
// whole: its copy (in a buffer of at most the same size, as expat doubles
// from 1 KiB) is a few MiB at most, and a final one then skips the counting
// of lines, a sixth of the time of a real 2.3 MB document. The tests
// compile the library with tiny slices, to put slice boundaries anywhere in
// short documents.
#ifdef BKZOVA_TEST_PARSE_SLICE_BYTES
constexpr int kParseSliceBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
constexpr int kWholeBufferBytes = BKZOVA_TEST_PARSE_SLICE_BYTES;
#else
constexpr int kParseSliceBytes = 64 * 1024;
constexpr int kWholeBufferBytes = 4 * 1024 * 1024;
#endif
// Tokens up to half of this are always parsed in the call that completes
// them; a start tag longer than that is rare. Measured: feeding a real
// document in 1 KiB pieces costs 0.7% more with the rescans than without.
constexpr std::uint64_t kPromptHoldBytes = 4 * 1024;

class ExpatFeed {
 public:
  // Hands `count` bytes (not negative) to expat, whole or in slices, the
  // final flag on the last slice only, and settles a non-final buffer as above. False as soon
  // as expat reports an error, in whichever slice; nothing more is fed then.
  bool Feed(XML_Parser parser, const char* bytes, int count, bool final);

 private:
  // Makes expat parse what a non-final buffer left it holding, if that is
  // little. False when that parse reports an error.
  bool Settle(XML_Parser parser);
  // The bytes that expat has been handed and not parsed yet, as far as it
  // can tell; otherwise the bound from the last time it could.
  std::uint64_t HeldBytes(XML_Parser parser) const;

  std::uint64_t fed = 0;       // bytes handed to expat so far
  std::uint64_t parsedTo = 0;  // expat had parsed every byte before this one
};
