#include "tag_slab.h"

#include <algorithm>
#include <new>

namespace {

// Records need no stricter alignment than the slab word (checked where they
// are defined).
constexpr std::size_t kWord = kSlabAlignment;

void* RecordBehind(void* block) { return static_cast<char*>(block) + kWord; }

TagSlab** WordOf(void* record) { return reinterpret_cast<TagSlab**>(static_cast<char*>(record) - kWord); }

// Ends `count` uses of `slab` (its blocks, or a carver's charges and hold);
// the last use frees the slab.
void FreeUses(TagSlab* slab, std::size_t count = 1) noexcept {
  if (slab->users.fetch_sub(count, std::memory_order_acq_rel) == count) {
    slab->~TagSlab();
    ::operator delete(static_cast<void*>(slab));
  }
}

}  // namespace

TagCarver::~TagCarver() {
  if (slab != nullptr) FreeUses(slab, unusedCharges);
  FreeSpareSlabs();
}

void TagCarver::FreeSpareSlabs() noexcept {
  while (spareCount > 0) ::operator delete(spare[--spareCount]);
}

void* TagCarver::NewSlabMemory(std::size_t bytes) {
  if (bytes != kLargestSlab) return ::operator new(kSlabHead + bytes);
  if (spareCount == 0) {
    // As many at once as the document has needed so far, up to the batch.
    const unsigned wanted = fullSlabs < kSlabsAtOnce ? (fullSlabs == 0 ? 1 : fullSlabs) : kSlabsAtOnce;
    // Exhausted memory fails the whole batch, so that every refused
    // allocation fails the operation that needed it, which leaves the
    // carver as it was.
    try {
      while (spareCount < wanted) spare[spareCount++] = ::operator new(kSlabHead + bytes);
    } catch (...) {
      while (spareCount > 0) ::operator delete(spare[--spareCount]);
      throw;
    }
    std::reverse(spare, spare + spareCount);  // taken from the back: used in the order obtained
  }
  ++fullSlabs;
  return spare[--spareCount];
}

void* TagCarver::CarveFromNewSlab(std::size_t size) {
  if (size > kLargestCarved) return AllocateBlock(size);
  const std::size_t blockBytes = BlockBytes(size);
  if (room - used < blockBytes) {
    // A block may be larger than the slab that is due next.
    const std::size_t bytes = nextBytes < blockBytes ? blockBytes : nextBytes;
    void* const memory = NewSlabMemory(bytes);
    // Only once the new slab exists is the old one let go, so a failure
    // leaves the carver as it was.
    if (slab != nullptr) FreeUses(slab, unusedCharges);
    // A new slab is charged at once for more blocks than it can hold, plus
    // the carver's own hold, so carving needs no atomic step; what the
    // carver has not used it gives back when it moves on.
    unusedCharges = bytes / kWord + 1;
    slab = new (memory) TagSlab{{unusedCharges}};
    room = bytes;
    ++slabNumber;
    PoisonSlabRoom(static_cast<char*>(memory) + kSlabHead, bytes);
    used = 0;
    // Slabs double, as whole heap chunks, up to the largest.
    const std::size_t doubled = 2 * (nextBytes + kSlabOverhead) - kSlabOverhead;
    nextBytes = doubled < kLargestSlab ? doubled : kLargestSlab;
  }
  char* const block = reinterpret_cast<char*>(slab) + kSlabHead + used;
  used += blockBytes;
  --unusedCharges;
  UnpoisonSlabRoom(block, kWord + size);
  *reinterpret_cast<TagSlab**>(block) = slab;
  return RecordBehind(block);
}

void* AllocateBlock(std::size_t size) {
  void* const block = ::operator new(kWord + size);
  *static_cast<TagSlab**>(block) = nullptr;
  return RecordBehind(block);
}

void FreeBlock(void* record) noexcept {
  if (record == nullptr) return;
  TagSlab** const word = WordOf(record);
  TagSlab* const slab = *word;
  if (slab == nullptr) {
    ::operator delete(static_cast<void*>(word));
  } else {
    // Poisoned before the slab can go, so a later use of the block is seen.
    PoisonLiveBlock(word, BlockBytes(kLargestCarved));
    FreeUses(slab);
  }
}

void BlockFreer::FreeOutsideRun(void* word, TagSlab* owner) noexcept {
  if (owner == nullptr) {
    ::operator delete(word);  // a block of its own: no run to break
    return;
  }
  EndRun();
  PoisonLiveBlock(word, BlockBytes(kLargestCarved));
  slab = owner;
  pending = 1;
}

void BlockFreer::EndRun() noexcept {
  if (pending != 0) FreeUses(slab, pending);
  pending = 0;
}
