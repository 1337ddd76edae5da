// Copies of a few bytes, the common size of a run of text: expat hands
// text over in pieces that end at every reference and line end. A call to
// the C library's memcpy costs more than such a copy, markedly so where
// that memcpy is not tuned for short copies (the Windows DLLs' msvcrt), so
// up to 32 bytes are copied inline, one or two words from each end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hints.h"

// Two words, one at each end, which overlap for a count below twice their
// size: any count from one to two words.
template <typename Word>
inline void CopyHeadAndTail(char* to, const char* from, std::size_t count) noexcept {
  Word head;
  Word tail;
  BKZOVA_COPY_BYTES(&head, from, sizeof head);
  BKZOVA_COPY_BYTES(&tail, from + count - sizeof tail, sizeof tail);
  BKZOVA_COPY_BYTES(to, &head, sizeof head);
  BKZOVA_COPY_BYTES(to + count - sizeof tail, &tail, sizeof tail);
}

// 16 bytes as two words.
struct TwoWords {
  std::uint64_t words[2];
};

// Copies `count` bytes between blocks that do not overlap.
inline void CopyFewBytes(char* to, const char* from, std::size_t count) noexcept {
  if (count - 8 <= 8) {  // 8 to 16
    CopyHeadAndTail<std::uint64_t>(to, from, count);
  } else if (count - 4 < 4) {  // 4 to 7
    CopyHeadAndTail<std::uint32_t>(to, from, count);
  } else if (count < 4) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  } else if (count <= 32) {
    CopyHeadAndTail<TwoWords>(to, from, count);
  } else {
    BKZOVA_COPY_BYTES(to, from, count);
  }
}
