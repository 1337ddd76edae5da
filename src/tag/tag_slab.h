// Storage for the records of a document made in bulk. The tree builder
// (tree_builder.h), the only user of a carver, carves a parsed document's
// tags, their attribute arrays with the attributes' long values, the block
// of a value's first text and the children's arrays one after the other
// from slabs, with the long names of each slab's tags stored once in it,
// and every block of a clone's copy. That saves a heap allocation per record and keeps
// a document's records close together. Every tag still keeps its address for
// its whole life and is freed on its own: a slab counts the blocks that
// live in it, plus one while a carver still cuts from it, and the last one
// out frees the slab. The counter is atomic because blocks of one slab may
// end up in trees that different threads free at once.
//
// Finding a block's slab: a block cut with CarvePlaced is the record alone,
// and its owner keeps its place, a byte that tells how far in front of it
// its slab begins (slabs are small enough for that). A block cut with
// Carve, and a block of its own on the heap, begin with a word instead,
// which names the slab (null, or kGrowsInPlace, for the heap); owners with
// no room for a place (long names) use those. Every block of a parsed or
// copied tree but such a name is placed, which saves the word that each of
// them would cost.
//
// What a kept tag holds: a slab goes back to the heap only with its last
// block, so tags kept from a freed tree hold the slabs that their blocks lie
// in. A subtree's blocks are carved one after the other (a parser and a
// clone both make a subtree whole before they go on), so it fills the slabs
// between its first and its last block and shares only those two with other
// records: a kept subtree holds at most the blocks carved for it (its own,
// and any text block that it outgrew while it was built; a parsed list is
// made at its final size, or, when long, is a heap block of its own) plus
// two slabs, under 4 KiB. Slabs are small for that reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "hints.h"
#include "slab_poisoning.h"

// Every block, and the word in front of it, is aligned to this: at least
// eight bytes, since 64-bit members need that on 32-bit Windows.
constexpr std::size_t kSlabAlignment = sizeof(void*) > 8 ? sizeof(void*) : 8;

struct TagSlab {
  std::atomic<std::size_t> users;
};

// Each block is rounded to whole alignment units (a worded one has its
// word in front), so every record stays aligned.
constexpr std::size_t RoundToSlabAlignment(std::size_t bytes) {
  return (bytes + kSlabAlignment - 1) / kSlabAlignment * kSlabAlignment;
}
constexpr std::size_t kSlabHead = RoundToSlabAlignment(sizeof(TagSlab));
// Room for blocks in the largest slab, and in the first one of a parser:
// a little below a power of two, so that with the head and the heap's own
// word a slab fills a heap chunk of that size.
constexpr std::size_t kSlabOverhead = kSlabHead + sizeof(void*);
constexpr std::size_t kLargestSlab = 2 * 1024 - kSlabOverhead;
constexpr std::size_t kFirstSlab = 1024 - kSlabOverhead;
// Records larger than this get heap blocks of their own.
constexpr std::size_t kLargestCarved = kLargestSlab / 2;
// Sanitizer builds leave a poisoned gap behind every block, which catches a
// write past its end and marks where the block ends.
constexpr std::size_t kBlockGap = BKZOVA_POISON_SLABS ? kSlabAlignment : 0;

// Where a block lies, as its owner keeps it: kWorded for a block with a
// word in front; otherwise the number of alignment units from the start of
// its slab to the block, which is never 0, as the slab's head lies there.
using BlockPlace = std::uint8_t;
constexpr BlockPlace kWorded = 0;

// The room that a record of `size` bytes (more than 0, at most
// kLargestCarved) takes in a slab, placed or with its word; CarvedPlacedBytes
// is 0 for a larger record, which is not carved.
constexpr std::size_t PlacedBytes(std::size_t size) { return RoundToSlabAlignment(size) + kBlockGap; }
constexpr std::size_t BlockBytes(std::size_t size) { return kSlabAlignment + PlacedBytes(size); }
constexpr std::size_t CarvedPlacedBytes(std::size_t size) {
  return size > kLargestCarved ? 0 : PlacedBytes(size);
}
static_assert(BlockBytes(kLargestCarved) <= kLargestSlab, "the largest record must fit a slab");
static_assert((kSlabHead + kLargestSlab - kSlabAlignment) / kSlabAlignment <= 0xFF,
              "a block's place must fit its byte");

// The slab of a placed block.
inline TagSlab* SlabOfPlaced(void* record, BlockPlace place) noexcept {
  return reinterpret_cast<TagSlab*>(static_cast<char*>(record) - std::size_t{place} * kSlabAlignment);
}

// A block of its own on the heap, with a word in front, freed with
// FreeBlock. Its word is null, or, for one of kGrowInPlaceFrom bytes or
// more, which comes from malloc (plain_block.h), kGrowsInPlace.
void* AllocateBlock(std::size_t size);
// Gives a block of its own that holds plain bytes room for `size` bytes,
// keeping its first `keep`: the block returned replaces it. A large block
// grows in place where the heap can. Throws std::bad_alloc, leaving the
// block as it was.
void* GrowBlock(void* record, std::size_t keep, std::size_t size);
// Frees a block from any source, given its place (kWorded for one with a
// word); null does nothing.
void FreeBlock(void* record, BlockPlace place = kWorded) noexcept;

class TagCarver {
 public:
  TagCarver() = default;
  // The first slab holds `firstSlabBytes` of blocks (at most a largest
  // slab): a copy that knows how much it needs asks for exactly that.
  explicit TagCarver(std::size_t firstSlabBytes)
      : nextBytes(firstSlabBytes < kLargestSlab ? firstSlabBytes : kLargestSlab) {}
  ~TagCarver();  // gives up its hold on the current slab

  // Frees the slabs taken ahead and not yet cut from, once no more blocks
  // are coming (a parser's document has ended); later carving still works.
  void FreeSpareSlabs() noexcept;

  TagCarver(const TagCarver&) = delete;
  TagCarver& operator=(const TagCarver&) = delete;

  // Storage for `size` bytes (more than 0), aligned for pointers, with a
  // word in front; freed with FreeBlock. Throws std::bad_alloc when no
  // memory can be had, before anything changes.
  void* Carve(std::size_t size) {
    if (size > kLargestCarved) return AllocateBlock(size);
    const std::size_t blockBytes = BlockBytes(size);
    if (room - used < blockBytes) StartSlab(blockBytes);
    char* const block = Cut(blockBytes);
    UnpoisonSlabRoom(block, kSlabAlignment + size);
    *reinterpret_cast<TagSlab**>(block) = slab;
    return block + kSlabAlignment;
  }
  // The same without the word: `place` is set to where the block lies, to
  // be handed to FreeBlock with it (kWorded for a record too large for a
  // slab, which gets a block of its own). `place` is left as it was when
  // this throws.
  void* CarvePlaced(std::size_t size, BlockPlace& place) {
    if (size > kLargestCarved) {
      void* const own = AllocateBlock(size);
      place = kWorded;
      return own;
    }
    const std::size_t blockBytes = PlacedBytes(size);
    if (room - used < blockBytes) StartSlab(blockBytes);
    place = static_cast<BlockPlace>(used / kSlabAlignment);
    char* const block = Cut(blockBytes);
    UnpoisonSlabRoom(block, size);
    return block;
  }

  // Makes the block of `record`, `size` bytes so far and the last block cut
  // from the current slab, `more` bytes longer and returns the room added
  // behind its `size` bytes; null, with nothing changed, when another block
  // was cut since, the slab has no room, or the block would grow past
  // kLargestCarved.
  void* ExtendLast(void* record, std::size_t size, std::size_t more) noexcept {
    char* const end = static_cast<char*>(record) + RoundToSlabAlignment(size);
    const std::size_t added = RoundToSlabAlignment(more);
    if (end + kBlockGap != reinterpret_cast<char*>(slab) + used || room - used < added ||
        RoundToSlabAlignment(size) + added > kLargestCarved) {
      return nullptr;
    }
    used += added;  // the gap, if any, moves behind the room added
    UnpoisonSlabRoom(end, more);
    return end;
  }

  // Which slab the carver cuts from: a number that changes with every new
  // slab, so that a block carved just before is known to lie in the slab of
  // that number for as long as it stays the same.
  std::size_t SlabNumber() const noexcept { return slabNumber; }

  // Room for `size` bytes in the current slab that no block counts: they
  // live as long as the slab, so only records of that slab may refer to
  // them. Null when the current slab has no room; never takes a new one.
  void* CarveUncounted(std::size_t size) noexcept {
    const std::size_t bytes = RoundToSlabAlignment(size) + kBlockGap;
    if (room - used < bytes) return nullptr;
    char* const block = reinterpret_cast<char*>(slab) + used;
    used += bytes;
    UnpoisonSlabRoom(block, size);
    return block;
  }

 private:
  // Takes `blockBytes` of room that the current slab has, for one block.
  char* Cut(std::size_t blockBytes) noexcept {
    char* const block = reinterpret_cast<char*>(slab) + used;
    used += blockBytes;
    --unusedCharges;
    return block;
  }
  // Moves to a new slab with room for at least `blockBytes`, when the
  // current one (or none) has too little. Throws std::bad_alloc, leaving the
  // carver as it was.
  void StartSlab(std::size_t blockBytes);
  void* NewSlabMemory(std::size_t bytes);

  // Largest slabs are asked of the heap several at a time (as many as the
  // document has used so far, up to 256), each a heap block of its own, so
  // that they lie side by side instead of between the small blocks that
  // expat allocates meanwhile, which would cut the heap's free room into
  // pieces that make a deep document slow to parse and to free. Unused
  // ones, never more than the document has used already and at most 255
  // slabs (510 KiB), go back with FreeSpareSlabs or when the carver does.
  static constexpr unsigned kSlabsAtOnce = 256;
  void* spare[kSlabsAtOnce] = {};
  unsigned spareCount = 0;
  unsigned fullSlabs = 0;  // largest slabs taken so far

  TagSlab* slab = nullptr;
  // Offsets from the start of the current slab: the end of its room, and
  // where the next block begins (behind the head at first).
  std::size_t room = 0;
  std::size_t used = 0;
  std::size_t unusedCharges = 0;       // counted in the slab's users, not yet carved
  std::size_t nextBytes = kFirstSlab;  // slabs grow with the document
  std::size_t slabNumber = 0;          // slabs started so far
};

// Frees many blocks one after the other, as the walk that frees a subtree
// does: consecutive blocks of one slab (the common case, since a subtree is
// carved in order) cost one step on the slab's counter for the whole run
// instead of one each. The blocks of a run stay counted until the run ends,
// so the slab outlives them even while other threads free its other blocks;
// the counter stays the only state that threads share. In sanitizer builds
// each block is still poisoned as it is freed.
class BlockFreer {
 public:
  BlockFreer() = default;
  ~BlockFreer() { EndRun(); }
  BlockFreer(const BlockFreer&) = delete;
  BlockFreer& operator=(const BlockFreer&) = delete;

  // Frees a block from any source, given its place as for FreeBlock; null
  // does nothing.
  void Free(void* record, BlockPlace place = kWorded) noexcept {
    if (record == nullptr) return;
    // A worded block's "slab" here is the record itself, never a slab's
    // address, so it leaves the common path for the one that reads its word.
    if (BKZOVA_LIKELY(SlabOfPlaced(record, place) == slab)) {
      PoisonLiveBlock(record, BlockBytes(kLargestCarved));
      ++pending;
      return;
    }
    FreeOutsideRun(record, place);
  }

 private:
  void FreeOutsideRun(void* record, BlockPlace place) noexcept;
  void EndRun() noexcept;

  // Of the current run. Before the first one, an address that no block
  // names (the freer's own), so that the test for a run needs no second
  // one for a block of its own on the heap, whose word is null.
  TagSlab* slab = reinterpret_cast<TagSlab*>(this);
  std::size_t pending = 0;  // blocks of the run not yet taken off its counter
};
