#include "tag_slab.h"

#include <new>

namespace {

// Records need no stricter alignment than the slab word (checked where they
// are defined).
constexpr std::size_t kWord = kSlabAlignment;

constexpr std::size_t RoundToWords(std::size_t bytes) { return RoundToSlabAlignment(bytes); }

void* RecordBehind(void* block) { return static_cast<char*>(block) + kWord; }

TagSlab** WordOf(void* record) { return reinterpret_cast<TagSlab**>(static_cast<char*>(record) - kWord); }

void Release(TagSlab* slab, std::size_t count = 1) noexcept {
  if (slab->users.fetch_sub(count, std::memory_order_acq_rel) == count) {
    slab->~TagSlab();
    ::operator delete(static_cast<void*>(slab));
  }
}

}  // namespace

TagCarver::~TagCarver() {
  if (slab != nullptr) Release(slab, unusedCharges);
}

void* TagCarver::CarveFromNewSlab(std::size_t size) {
  const std::size_t blockBytes = kWord + RoundToWords(size);
  if (blockBytes > kLargestCarved) return AllocateStorage(size);
  if (slab == nullptr || slab->bytes - used < blockBytes) {
    // A block may be larger than the slab that is due next.
    const std::size_t bytes = nextBytes < blockBytes ? blockBytes : nextBytes;
    void* const memory = ::operator new(kSlabHead + bytes);
    // Only once the new slab exists is the old one let go, so a failure
    // leaves the carver as it was.
    if (slab != nullptr) Release(slab, unusedCharges);
    // A new slab is charged at once for more blocks than it can hold, plus
    // the carver's own hold, so carving needs no atomic step; what the
    // carver has not used it gives back when it moves on.
    unusedCharges = bytes / kWord + 1;
    slab = new (memory) TagSlab{{unusedCharges}, bytes};
    used = 0;
    if (nextBytes < kLargestSlab) nextBytes *= 2;
  }
  void* const block = reinterpret_cast<char*>(slab) + kSlabHead + used;
  used += blockBytes;
  --unusedCharges;
  *static_cast<TagSlab**>(block) = slab;
  return RecordBehind(block);
}

void* AllocateStorage(std::size_t size) {
  void* const block = ::operator new(kWord + size);
  *static_cast<TagSlab**>(block) = nullptr;
  return RecordBehind(block);
}

void ReleaseStorage(void* record) noexcept {
  if (record == nullptr) return;
  TagSlab** const word = WordOf(record);
  TagSlab* const slab = *word;
  if (slab == nullptr) {
    ::operator delete(static_cast<void*>(word));
  } else {
    Release(slab);
  }
}
