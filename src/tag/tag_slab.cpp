#include "tag_slab.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plain_block.h"

namespace {

// Records need no stricter alignment than the slab word (checked where they
// are defined).
constexpr std::size_t kWord = kSlabAlignment;

void* RecordBehind(void* block) { return static_cast<char*>(block) + kWord; }

TagSlab** WordOf(void* record) { return reinterpret_cast<TagSlab**>(static_cast<char*>(record) - kWord); }

// The word of a block of its own from malloc; no slab lies at this address.
TagSlab* const kGrowsInPlace = reinterpret_cast<TagSlab*>(std::uintptr_t{1});

bool IsHeapWord(const TagSlab* word) noexcept { return reinterpret_cast<std::uintptr_t>(word) <= 1; }

// Frees a block of its own from its word. Out of line, so that the compiler
// does not take the two families for one block.
[[gnu::noinline]] void FreeOwn(TagSlab** word) noexcept {
  if (*word == nullptr) {
    ::operator delete(static_cast<void*>(word));
  } else {
    std::free(word);
  }
}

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

void TagCarver::StartSlab(std::size_t blockBytes) {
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
  room = kSlabHead + bytes;
  ++slabNumber;
  PoisonSlabRoom(static_cast<char*>(memory) + kSlabHead, bytes);
  used = kSlabHead;
  // Slabs double, as whole heap chunks, up to the largest.
  const std::size_t doubled = 2 * (nextBytes + kSlabOverhead) - kSlabOverhead;
  nextBytes = doubled < kLargestSlab ? doubled : kLargestSlab;
}

void* AllocateBlock(std::size_t size) {
  if (size > static_cast<std::size_t>(-1) - kWord) throw std::bad_alloc();
  void* const block = AllocatePlain(kWord + size);
  *static_cast<TagSlab**>(block) = kWord + size < kGrowInPlaceFrom ? nullptr : kGrowsInPlace;
  return RecordBehind(block);
}

void* GrowBlock(void* record, std::size_t keep, std::size_t size) {
  if (size > static_cast<std::size_t>(-1) - kWord) throw std::bad_alloc();
  TagSlab** const word = WordOf(record);
  if (*word == kGrowsInPlace) {
    void* const block = std::realloc(word, kWord + size);  // the old block stays when this fails
    if (block == nullptr) throw std::bad_alloc();
    return RecordBehind(block);
  }
  void* const grown = AllocateBlock(size);
  std::memcpy(grown, record, keep);
  FreeOwn(word);
  return grown;
}

void FreeBlock(void* record, BlockPlace place) noexcept {
  if (record == nullptr) return;
  if (place != kWorded) {
    PoisonLiveBlock(record, BlockBytes(kLargestCarved));
    FreeUses(SlabOfPlaced(record, place));
    return;
  }
  TagSlab** const word = WordOf(record);
  TagSlab* const slab = *word;
  if (IsHeapWord(slab)) {
    FreeOwn(word);
  } else {
    // Poisoned before the slab can go, so a later use of the block is seen.
    PoisonLiveBlock(word, BlockBytes(kLargestCarved));
    FreeUses(slab);
  }
}

void BlockFreer::FreeOutsideRun(void* record, BlockPlace place) noexcept {
  void* start = record;
  TagSlab* owner;
  if (place != kWorded) {
    owner = SlabOfPlaced(record, place);
  } else {
    start = WordOf(record);
    owner = *static_cast<TagSlab**>(start);
    if (IsHeapWord(owner)) {
      FreeOwn(static_cast<TagSlab**>(start));  // a block of its own: no run to break
      return;
    }
  }
  PoisonLiveBlock(start, BlockBytes(kLargestCarved));
  if (owner == slab) {  // a worded block of the run's slab
    ++pending;
    return;
  }
  EndRun();
  slab = owner;
  pending = 1;
}

void BlockFreer::EndRun() noexcept {
  if (pending != 0) FreeUses(slab, pending);
  pending = 0;
}
