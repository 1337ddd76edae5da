#include "tag_slab.h"

#include <new>

namespace {

// Each slot is the slab word followed by the tag. A tag needs no stricter
// alignment than a pointer (checked where the tag is defined), so the tag
// behind the word stays aligned.
constexpr std::size_t kHeader = sizeof(TagSlab*);
constexpr std::size_t kLargestSlab = 256;

std::size_t SlotBytes(std::size_t tagSize) {
  const std::size_t raw = kHeader + tagSize;
  const std::size_t align = alignof(TagSlab);
  return (raw + align - 1) / align * align;
}

std::size_t SlabHead() {
  const std::size_t align = alignof(TagSlab);
  return (sizeof(TagSlab) + align - 1) / align * align;
}

void* TagBehind(void* slot) { return static_cast<char*>(slot) + kHeader; }

TagSlab** HeaderOf(void* tag) { return reinterpret_cast<TagSlab**>(static_cast<char*>(tag) - kHeader); }

void Release(TagSlab* slab) noexcept {
  if (slab->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    slab->~TagSlab();
    ::operator delete(static_cast<void*>(slab));
  }
}

}  // namespace

TagCarver::~TagCarver() {
  if (slab != nullptr) Release(slab);
}

void* TagCarver::Carve(std::size_t size) {
  if (slab == nullptr || used == slab->slots) {
    const std::size_t slots = nextSlots;
    void* const memory = ::operator new(SlabHead() + slots * SlotBytes(size));
    // Only after the new slab exists is the old one let go, so a failure
    // leaves the carver as it was.
    if (slab != nullptr) Release(slab);
    slab = new (memory) TagSlab{{1}, slots};
    used = 0;
    if (nextSlots < kLargestSlab) nextSlots *= 2;
  }
  void* const slot = reinterpret_cast<char*>(slab) + SlabHead() + used * SlotBytes(size);
  ++used;
  slab->users.fetch_add(1, std::memory_order_relaxed);
  *static_cast<TagSlab**>(slot) = slab;
  return TagBehind(slot);
}

void* AllocateSingleTag(std::size_t size) {
  void* const slot = ::operator new(kHeader + size);
  *static_cast<TagSlab**>(slot) = nullptr;
  return TagBehind(slot);
}

void ReleaseTagStorage(void* tag) noexcept {
  if (tag == nullptr) return;
  TagSlab** const header = HeaderOf(tag);
  TagSlab* const slab = *header;
  if (slab == nullptr) {
    ::operator delete(static_cast<void*>(header));
  } else {
    Release(slab);
  }
}
