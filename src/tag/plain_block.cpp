#include "plain_block.h"

#include <cstdlib>
#include <cstring>
#include <new>

void* AllocatePlain(std::size_t bytes) {
  if (bytes < kGrowInPlaceFrom) return ::operator new(bytes);
  void* const block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* GrowPlain(void* block, std::size_t oldBytes, std::size_t keep, std::size_t newBytes) {
  if (block != nullptr && oldBytes >= kGrowInPlaceFrom) {
    void* const grown = std::realloc(block, newBytes);  // the old block stays when this fails
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  void* const grown = AllocatePlain(newBytes);
  if (keep != 0) std::memcpy(grown, block, keep);
  FreePlain(block, oldBytes);
  return grown;
}

// Out of line, so that the compiler does not take the two families for one
// block.
[[gnu::noinline]] void FreePlain(void* block, std::size_t bytes) noexcept {
  if (bytes < kGrowInPlaceFrom) {
    ::operator delete(block);
  } else {
    std::free(block);
  }
}
