// The attribute list of one tag: an ordered, growable array of name/value
// pairs held by value. Names are compared by exact bytes; by-name operations
// reach the first entry with that name. No entry ever holds an empty name or
// an empty value: every storing operation checks its strings before it
// changes anything.
//
// The entries sit behind a small head that holds their count and room, so
// that a tag without attributes (most tags of a document) spends a single
// null pointer on them. The head and entries are a block of their own on the
// heap, or, for a parsed or cloned tag, have exactly the room the entries
// need: behind the record in the tag's own block when they are few, in a
// block cut from the document's slabs otherwise (a heap block of its own
// when larger than a slab takes). Growing the list later moves the entries
// to a heap block and leaves that room unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include "byte_string.h"
#include "hints.h"
#include "name_ref.h"
#include "tag_slab.h"

struct ZovaTagAttr {
  NameRef name;
  ByteString value;
};

class ZovaTagAttrList {
 public:
  ZovaTagAttrList() = default;
  ZovaTagAttrList(const ZovaTagAttrList&) = delete;
  ZovaTagAttrList& operator=(const ZovaTagAttrList&) = delete;
  // Most tags of a document have no attributes: that case costs one test.
  ~ZovaTagAttrList() {
    if (head != nullptr) Free();
  }

  const char* GetAttr(const char* name) const;
  bool SetAttr(const char* name, const char* value);
  bool DelAttr(const char* name);
  bool ClearAttr();
  int GetAttrCount() const;
  bool empty() const { return Count() == 0; }
  std::size_t size() const { return Count(); }
  const char* GetAttrName(int index) const;
  const char* GetAttrValue(int index) const;
  bool SetAttrNameValue(int index, const char* name, const char* value);
  bool AddAttr(const char* name, const char* value);
  bool RemoveAttr(int index);

  // For freeing a subtree: hands the long strings, and entries in a block
  // of their own, to the freer. The list is freed with its tag right
  // after, without its destructor.
  void FreeInto(BlockFreer& freer) noexcept {
    if (head != nullptr) FreeEntriesInto(freer);
  }

 private:
  // The tree builder (tree_builder.h) alone gives a list room of exactly
  // its size, behind its tag or cut from slabs, and fills it.
  friend class TreeBuilder;

  // The bytes that room for `room` entries, head included, takes; throws
  // std::length_error for a count that cannot be represented.
  static std::size_t EmbeddedBytes(std::size_t room);
  // This empty list gets room for `room` entries (EmbeddedBytes(room)) at
  // `storage`, to be filled up to that number: a block cut from the slabs
  // at `place`, which the list frees, or the room behind its tag's record.
  void Reserve(std::size_t room, void* storage, BlockPlace place) noexcept;
  void ReserveBehindTag(void* storage) noexcept;

  // What the entries follow. In a heap block of its own, from the growing
  // operations, `room` is the room. Otherwise its top bit is set and the
  // room counts as the count (a list built for a known number moves to a
  // heap block when it is to grow); below that bit, kInTagBlock marks
  // entries in their tag's block, which goes with the tag and never on its
  // own, and the low byte holds the place of a block cut from the slabs.
  struct Head {
    std::uint32_t count;
    std::uint32_t room;
  };
  static_assert(sizeof(Head) % alignof(ZovaTagAttr) == 0, "the entries behind the head must stay aligned");
  static constexpr std::uint32_t kFixedRoom = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kInTagBlock = kFixedRoom | std::uint32_t{1} << 8;

  std::uint32_t Count() const { return head == nullptr ? 0 : head->count; }
  std::uint32_t Room() const {
    if (head == nullptr) return 0;
    return (head->room & kFixedRoom) != 0 ? head->count : head->room;
  }
  // Where the block of a head with this room lies, for entries that are
  // not in their tag's block.
  static BlockPlace PlaceOf(std::uint32_t room) noexcept {
    return (room & kFixedRoom) != 0 ? static_cast<BlockPlace>(room) : kWorded;
  }
  ZovaTagAttr* Entries() const { return reinterpret_cast<ZovaTagAttr*>(head + 1); }
  void Free() noexcept;  // destroys the entries and frees their block
  // Frees the present block unless it lies in the tag's block.
  void FreeHeadBlock() noexcept;
  // A freed subtree passes here for every tag with attributes; the common
  // case is a few short entries behind the tag.
  void FreeEntriesInto(BlockFreer& freer) noexcept {
    const std::uint32_t count = head->count;
    if (count != 0) {
      ZovaTagAttr* entry = Entries();
      ZovaTagAttr* const end = entry + count;
      do {
        entry->name.FreeInto(freer);
        entry->value.FreeInto(freer);
      } while (++entry != end);
    }
    const std::uint32_t room = head->room;
    if (BKZOVA_UNLIKELY((room & kInTagBlock) != kInTagBlock)) freer.Free(head, PlaceOf(room));
  }
  // Index of the first entry named `name`, or the count when none.
  std::size_t Find(const char* name) const;
  bool InRange(int index) const { return static_cast<unsigned>(index) < Count(); }
  // Makes room for one more entry; throws before changing anything.
  void MakeRoomForOne();
  // Moves the entries into `block` (EmbeddedBytes(room) from the heap),
  // freeing the old one.
  void MoveTo(void* block, std::size_t room) noexcept;
  void FreeEntries() noexcept;
  void EraseAt(std::size_t index) noexcept;

  // A list stops at kMaxListEntries (list_limit.h), below the room's top
  // bit; one that would pass it is refused as a sequence grown past its
  // largest size. Null until the first entry needs room.
  Head* head = nullptr;
};

inline void ZovaTagAttrList::Reserve(std::size_t room, void* storage, BlockPlace place) noexcept {
  head = static_cast<Head*>(storage);
  head->count = 0;
  // A list too long for a slab got a heap block of its own: its room is
  // kept as a grown list's is.
  head->room = place == kWorded ? static_cast<std::uint32_t>(room) : kFixedRoom | place;
}

inline void ZovaTagAttrList::ReserveBehindTag(void* storage) noexcept {
  head = static_cast<Head*>(storage);
  head->count = 0;
  head->room = kInTagBlock;
}
