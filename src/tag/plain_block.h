// Blocks of plain bytes that may grow large: the parser's stacks and the
// text that it collects. Below kGrowInPlaceFrom bytes such a block comes
// from operator new, like every other block of the library; from there on
// from malloc, so that growing it is a realloc, which extends it in place
// where the heap can (a large block is a mapping of its own, which the
// system moves without copying). Which of the two a block is follows from
// its size, which its owner knows. Blocks of their own in the tree follow
// the same rule (tag_slab.h).
#pragma once

#include <cstddef>

constexpr std::size_t kGrowInPlaceFrom = 64 * 1024;

// A block of `bytes`; throws std::bad_alloc.
void* AllocatePlain(std::size_t bytes);
// The block `block` of `oldBytes` (null with 0) with room for `newBytes`,
// more than before, and its first `keep` bytes kept; the block returned
// replaces it. Throws std::bad_alloc, leaving the block as it was.
void* GrowPlain(void* block, std::size_t oldBytes, std::size_t keep, std::size_t newBytes);
// Frees a block of `bytes` (null does nothing).
void FreePlain(void* block, std::size_t bytes) noexcept;
