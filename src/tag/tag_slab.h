// Storage for tags made in bulk. A parser or a clone carves its tags one
// after the other from slabs, which saves a heap allocation per tag and
// keeps a document's tags close together. Every tag still keeps its address
// for its whole life and is freed on its own: each storage slot begins with
// a word that names its slab (null for a tag allocated by itself), and a
// slab counts the tags that live in it, plus one while a carver still cuts
// from it. The last one out releases the slab. The counter is atomic because
// tags of one slab may end up in trees that different threads free at once.
#pragma once

#include <atomic>
#include <cstddef>

struct TagSlab {
  std::atomic<std::size_t> users;
  std::size_t slots;
};

class TagCarver {
 public:
  TagCarver() = default;
  ~TagCarver();  // gives up its hold on the current slab

  TagCarver(const TagCarver&) = delete;
  TagCarver& operator=(const TagCarver&) = delete;

  // Storage of `size` bytes (the same size on every call) for one tag.
  // Throws std::bad_alloc when a new slab cannot be had.
  void* Carve(std::size_t size);

 private:
  TagSlab* slab = nullptr;
  std::size_t used = 0;
  std::size_t nextSlots = 8;  // slabs grow with the document
};

// Slots: the storage behind a tag, for the tag's own operator new/delete.
void* AllocateSingleTag(std::size_t size);
void ReleaseTagStorage(void* tag) noexcept;
