// The storage of a tag's sub-tag list: a contiguous, growable array of
// pointers with the parts of std::vector's interface that the library uses.
// A list with room for one child keeps it in the array's own pointer field,
// so the many tags with a single child need no block at all. A larger
// block comes from the heap, or, while a parser or a clone builds the tree,
// is cut from the document's slabs, which spares a heap allocation for
// nearly every tag that has children.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tag_slab.h"

struct ZovaTag;
class TreeBuilder;

class SubTagArray {
 public:
  using iterator = ZovaTag**;

  SubTagArray() { slot.items = nullptr; }
  ~SubTagArray() {
    if (room > 1) FreeBlock(slot.items);
  }
  SubTagArray(const SubTagArray&) = delete;
  SubTagArray& operator=(const SubTagArray&) = delete;

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  ZovaTag*& operator[](std::size_t index) { return Items()[index]; }
  ZovaTag* operator[](std::size_t index) const { return Items()[index]; }
  iterator begin() { return Items(); }
  iterator end() { return Items() + count; }
  ZovaTag*& back() { return Items()[count - 1]; }

  // The growing operations throw std::bad_alloc or std::length_error before
  // they change anything. Room for one child never allocates.
  void reserve(std::size_t wanted);  // on the heap
  // Makes sure one more child fits without the list reallocating, growing
  // by GrownRoom.
  void ReserveOneMore() {
    if (count == room) reserve(GrownRoom());
  }
  void push_back(ZovaTag* child);
  iterator insert(iterator at, ZovaTag* child);
  iterator erase(iterator at);
  void pop_back() { --count; }
  void clear() { count = 0; }

  // For freeing a subtree: hands the block to the freer. The list is
  // freed with its tag right after, without its destructor.
  void FreeInto(BlockFreer& freer) noexcept {
    if (room > 1) freer.Free(slot.items);
  }

 private:
  // The tree builder (tree_builder.h) alone cuts lists from slabs and fills
  // room that it made.
  friend class TreeBuilder;

  std::size_t capacity() const { return room; }
  void reserve(std::size_t wanted, TagCarver& carver);  // from the carver
  // Appends into room that is known to be there.
  void AppendReserved(ZovaTag* child) { Items()[count++] = child; }
  // The same for a list known to have a block, room for more than one.
  void AppendToBlock(ZovaTag* child) { slot.items[count++] = child; }
  // Gives an empty list without a block exactly these children: one is held
  // inline, more get a block of exactly their number from the carver.
  void AssignExactly(ZovaTag* const* children, std::size_t assigned, TagCarver& carver) {
    if (assigned == 1) {
      slot.single = children[0];
      room = 1;
      count = 1;
      return;
    }
    AssignBlock(children, assigned, carver);
  }
  // The room to grow to when the list is full: one (held inline), then
  // four, then twice the present room, at most the largest count.
  std::size_t GrownRoom() const;

  ZovaTag** Items() { return room <= 1 ? &slot.single : slot.items; }
  ZovaTag* const* Items() const { return room <= 1 ? &slot.single : slot.items; }
  // Makes room for `wanted` (more than the present room) children.
  void Grow(std::size_t wanted, TagCarver* carver);
  void MoveTo(ZovaTag** storage, std::size_t newRoom) noexcept;
  void AssignBlock(ZovaTag* const* children, std::size_t assigned, TagCarver& carver);

  // With room for at most one child, the child itself; else the block.
  union Slot {
    ZovaTag* single;
    ZovaTag** items;
  } slot;
  // 32-bit counts keep the tag small; a list stops at kMaxListEntries
  // (list_limit.h), and one that would pass it is refused as a sequence
  // grown past its largest size.
  std::uint32_t count = 0;
  std::uint32_t room = 0;
};
