// The storage of a tag's sub-tag list: a contiguous, growable array of
// pointers with the parts of std::vector's interface that the library uses.
// A list with room for one child keeps it in the array's own pointer field,
// so the many tags with a single child need no block at all. A larger list
// is in one of two forms:
// - fixed: made once for a known number of children, while a parser or a
//   clone builds the tree, cut from the document's slabs (which spares a
//   heap allocation for nearly every tag that has children), its place
//   kept here. Its room is not kept: it counts as the present count, so
//   the list moves to a growing block when it is to grow;
// - growing: a heap block of its own with its room in front of the
//   children, which a caller's edits and long parsed lists use.
// With no room to keep here, the list has spare bytes, which also hold the
// place of the record of the list's own tag (zova_tag.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tag_slab.h"

struct ZovaTag;
class TreeBuilder;

class SubTagArray {
 public:
  using iterator = ZovaTag**;

  SubTagArray() { slot.single = nullptr; }
  ~SubTagArray() { FreeItems(); }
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
    if (count == Room()) reserve(GrownRoom());
  }
  void push_back(ZovaTag* child);
  iterator insert(iterator at, ZovaTag* child);
  iterator erase(iterator at);
  void pop_back() { --count; }
  void clear() { count = 0; }

  // For freeing a subtree: hands the block to the freer. The list is
  // freed with its tag right after, without its destructor.
  void FreeInto(BlockFreer& freer) noexcept {
    // One test for the common case, a list without a block.
    if (form != kInline)
      freer.Free(form == kFixed ? slot.items : GrowingBlock(), form == kFixed ? place : kWorded);
  }

 private:
  // The tree builder (tree_builder.h) alone cuts lists from slabs and fills
  // room that it made; the tag keeps its own place here.
  friend class TreeBuilder;
  friend struct ZovaTag;

  // The room of a list known to be growing, as a list that children join
  // one at a time is.
  std::size_t GrowingRoom() const {
    std::size_t room;
    std::memcpy(&room, reinterpret_cast<const char*>(slot.items) - kRoomBytes, sizeof room);
    return room;
  }
  // Room for `wanted` children cut from the carver, a fixed block, for an
  // empty list that is to be filled with AppendReserved up to that number.
  void reserve(std::size_t wanted, TagCarver& carver);
  // Appends into room that is known to be there.
  void AppendReserved(ZovaTag* child) { Items()[count++] = child; }
  // The same for a list known to have a block, room for more than one.
  void AppendToBlock(ZovaTag* child) { slot.items[count++] = child; }
  // Gives an empty list without a block exactly these children: one is held
  // inline, more get a fixed block of exactly their number.
  void AssignExactly(ZovaTag* const* children, std::size_t assigned, TagCarver& carver) {
    if (assigned == 1) {
      slot.single = children[0];
      count = 1;
      return;
    }
    AssignBlock(children, assigned, carver);
  }

  // The forms; a list without a block has room for one child.
  enum Form : std::uint8_t { kInline, kFixed, kGrowing };
  // A growing block: its room, then the children.
  static constexpr std::size_t kRoomBytes = sizeof(std::size_t);

  std::size_t Room() const {
    if (form == kInline) return 1;
    if (form == kFixed) return count;
    return GrowingRoom();
  }
  void* GrowingBlock() const { return reinterpret_cast<char*>(slot.items) - kRoomBytes; }
  // The room to grow to when the list is full: four, then twice the
  // present room, at most the largest count.
  std::size_t GrownRoom() const;
  ZovaTag** Items() { return form == kInline ? &slot.single : slot.items; }
  ZovaTag* const* Items() const { return form == kInline ? &slot.single : slot.items; }
  // Makes room for `wanted` (more than the present room) children, in a
  // growing block.
  void Grow(std::size_t wanted);
  // Takes `items` as the list's storage, in `newForm` at `newPlace`, with the
  // children moved there and the old block freed.
  void MoveTo(ZovaTag** items, Form newForm, BlockPlace newPlace) noexcept;
  void AssignBlock(ZovaTag* const* children, std::size_t assigned, TagCarver& carver);
  void FreeItems() noexcept {
    if (form == kFixed) {
      FreeBlock(slot.items, place);
    } else if (form == kGrowing) {
      FreeBlock(GrowingBlock());
    }
  }

  // In the inline form, the child, if any; else the block's children.
  union Slot {
    ZovaTag* single;
    ZovaTag** items;
  } slot;
  // A 32-bit count keeps the tag small; a list stops at kMaxListEntries
  // (list_limit.h), and one that would pass it is refused as a sequence
  // grown past its largest size.
  std::uint32_t count = 0;
  Form form = kInline;
  BlockPlace place = kWorded;     // of a fixed block
  BlockPlace tagPlace = kWorded;  // of the record of the tag that holds this list
};
