#include "tag_slab.h"

#include <new>

namespace {

// Each block is the slab word followed by the record. Records need no
// stricter alignment than a word (checked where they are defined), and
// blocks are rounded to whole words, so every record stays aligned.
constexpr std::size_t kWord = kSlabAlignment;
// Slabs stay below the size at which the heap starts to merge its free lists
// on every release.
constexpr std::size_t kLargestSlab = 32 * 1024;
// Larger blocks come from the heap by themselves.
constexpr std::size_t kLargestCarved = kLargestSlab / 8;

constexpr std::size_t RoundToWords(std::size_t bytes) { return (bytes + kWord - 1) / kWord * kWord; }

constexpr std::size_t kSlabHead = RoundToWords(sizeof(TagSlab));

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

void* TagCarver::Carve(std::size_t size) {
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
