// AddressSanitizer cannot see inside a slab: to it the whole slab is one
// live heap block. Sanitizer builds therefore mark by hand what no live
// block uses (room not yet carved, the gap behind every block, a block once
// it is freed) as poisoned, so that a read or write through a freed tag
// or past the end of a block is reported like one on the heap. In other
// builds these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define BKZOVA_POISON_SLABS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BKZOVA_POISON_SLABS 1
#endif
#endif
#ifndef BKZOVA_POISON_SLABS
#define BKZOVA_POISON_SLABS 0
#endif

#if BKZOVA_POISON_SLABS
#include <sanitizer/asan_interface.h>
#endif

inline void PoisonSlabRoom(void* start, std::size_t bytes) noexcept {
#if BKZOVA_POISON_SLABS
  ASAN_POISON_MEMORY_REGION(start, bytes);
#else
  (void)start;
  (void)bytes;
#endif
}

inline void UnpoisonSlabRoom(void* start, std::size_t bytes) noexcept {
#if BKZOVA_POISON_SLABS
  ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#else
  (void)start;
  (void)bytes;
#endif
}

// Poisons the live block that begins at `block`, up to the poisoned gap that
// follows every block; `most` bounds the search.
inline void PoisonLiveBlock(void* block, std::size_t most) noexcept {
#if BKZOVA_POISON_SLABS
  void* const end = __asan_region_is_poisoned(block, most);
  const std::size_t bytes =
      end == nullptr ? most : static_cast<std::size_t>(static_cast<char*>(end) - static_cast<char*>(block));
  ASAN_POISON_MEMORY_REGION(block, bytes);
#else
  (void)block;
  (void)most;
#endif
}
