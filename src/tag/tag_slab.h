// Storage for the records of a document made in bulk. A parser or a clone
// carves its tags and their attribute arrays one after the other from
// slabs, which saves a heap allocation per record and keeps a document's
// records close together. Every tag still keeps its address for its whole
// life and is freed on its own: each block begins with a word that names its
// slab (null for a block allocated by itself), and a slab counts the blocks
// that live in it, plus one while a carver still cuts from it. The last one
// out releases the slab. The counter is atomic because blocks of one slab
// may end up in trees that different threads free at once.
#pragma once

#include <atomic>
#include <cstddef>

// Every block, and the word in front of it, is aligned to this: at least
// eight bytes, since 64-bit members need that on 32-bit Windows.
constexpr std::size_t kSlabAlignment = sizeof(void*) > 8 ? sizeof(void*) : 8;

struct TagSlab {
  std::atomic<std::size_t> users;
  std::size_t bytes;  // room for blocks behind the head
};

// Each block is the slab word followed by the record, rounded to whole
// alignment units, so every record stays aligned.
constexpr std::size_t RoundToSlabAlignment(std::size_t bytes) {
  return (bytes + kSlabAlignment - 1) / kSlabAlignment * kSlabAlignment;
}
constexpr std::size_t kSlabHead = RoundToSlabAlignment(sizeof(TagSlab));
// Slabs stay below the size at which the heap starts to merge its free lists
// on every release; blocks above an eighth of that come from the heap.
constexpr std::size_t kLargestSlab = 32 * 1024;
constexpr std::size_t kLargestCarved = kLargestSlab / 8;

class TagCarver {
 public:
  TagCarver() = default;
  ~TagCarver();  // gives up its hold on the current slab

  TagCarver(const TagCarver&) = delete;
  TagCarver& operator=(const TagCarver&) = delete;

  // Storage for `size` bytes, aligned for pointers, freed with
  // ReleaseStorage. Throws std::bad_alloc when no memory can be had, before
  // anything changes.
  void* Carve(std::size_t size) {
    // The common case, a block that fits the current slab, stays inline.
    const std::size_t blockBytes = kSlabAlignment + RoundToSlabAlignment(size);
    if (slab == nullptr || blockBytes > kLargestCarved || slab->bytes - used < blockBytes) {
      return CarveFromNewSlab(size);
    }
    char* const block = reinterpret_cast<char*>(slab) + kSlabHead + used;
    used += blockBytes;
    --unusedCharges;
    *reinterpret_cast<TagSlab**>(block) = slab;
    return block + kSlabAlignment;
  }

 private:
  void* CarveFromNewSlab(std::size_t size);

  TagSlab* slab = nullptr;
  std::size_t used = 0;
  std::size_t unusedCharges = 0;  // counted in the slab's users, not yet carved
  std::size_t nextBytes = 1024;   // slabs grow with the document
};

// A block of its own on the heap, freed with ReleaseStorage.
void* AllocateStorage(std::size_t size);
// Frees a block from either source; null does nothing.
void ReleaseStorage(void* block) noexcept;
