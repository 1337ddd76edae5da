// The attribute list of one tag: an ordered, growable array of name/value
// pairs held by value. Names are compared by exact bytes; by-name operations
// reach the first entry with that name. No entry ever holds an empty name or
// an empty value: every storing operation checks its strings before it
// changes anything.
//
// A tag without attributes (most tags of a document) spends a single null
// word on them. For a parsed or cloned tag the entries have exactly the
// room they need: when they are few (at most kMostBehindTag, tree_builder.h)
// they lie behind the record in the tag's own block, and the word holds
// their address with their count in its low bits; otherwise they sit behind
// a small head that holds their count and room, in a block cut from the
// document's slabs (a heap block of its own when larger than a slab
// takes). Growing the list later moves the entries to a heap block behind
// such a head and leaves the room they had unused.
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
    if (word != 0) Free();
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
    if (word != 0) FreeEntriesInto(freer);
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
  // at `place`, which the list frees; or, for fewer than kBehindBits
  // entries, the room behind its tag's record, with no head.
  void Reserve(std::size_t room, void* storage, BlockPlace place) noexcept;
  void ReserveBehindTag(void* storage) noexcept { word = reinterpret_cast<std::uintptr_t>(storage) | 1; }

  // What the entries follow in a block. In a heap block of its own, from
  // the growing operations, `room` is the room. Otherwise its top bit is
  // set, the room counts as the count (a list built for a known number
  // moves to a heap block when it is to grow), and its low byte holds the
  // place of the block.
  struct Head {
    std::uint32_t count;
    std::uint32_t room;
  };
  static_assert(sizeof(Head) % alignof(ZovaTagAttr) == 0, "the entries behind the head must stay aligned");
  static constexpr std::uint32_t kFixedRoom = std::uint32_t{1} << 31;
  // The low bits of the word of entries behind the tag: one more than
  // their count. Entries are aligned to eight bytes, so the bits of a
  // head's address are clear.
  static constexpr std::uintptr_t kBehindBits = 7;
  static_assert(alignof(ZovaTagAttr) > kBehindBits, "the low bits of an entry's address must be clear");

  bool IsBehindTag() const { return (word & kBehindBits) != 0; }
  Head* HeadOf() const { return reinterpret_cast<Head*>(word); }  // when not behind the tag
  std::uint32_t Count() const {
    if (IsBehindTag()) return static_cast<std::uint32_t>((word & kBehindBits) - 1);
    return word == 0 ? 0 : HeadOf()->count;
  }
  std::uint32_t Room() const {
    if (IsBehindTag()) return Count();
    if (word == 0) return 0;
    return (HeadOf()->room & kFixedRoom) != 0 ? HeadOf()->count : HeadOf()->room;
  }
  // Sets the count of a list that has room for it.
  void SetCount(std::uint32_t count) noexcept {
    if (IsBehindTag()) {
      word = (word & ~kBehindBits) | (count + 1);
    } else {
      HeadOf()->count = count;
    }
  }
  ZovaTagAttr* Entries() const {
    return IsBehindTag() ? reinterpret_cast<ZovaTagAttr*>(word & ~kBehindBits)
                         : reinterpret_cast<ZovaTagAttr*>(HeadOf() + 1);
  }
  // Where the block of a head with this room lies.
  static BlockPlace PlaceOf(std::uint32_t room) noexcept {
    return (room & kFixedRoom) != 0 ? static_cast<BlockPlace>(room) : kWorded;
  }
  void Free() noexcept;  // destroys the entries and frees their block
  // Frees the present block, if any, unless the entries lie in the tag's
  // block.
  void FreeHeadBlock() noexcept;
  // A freed subtree passes here for every tag with attributes; the common
  // case is a few short entries behind the tag.
  void FreeEntriesInto(BlockFreer& freer) noexcept {
    const std::uint32_t count = Count();
    if (count != 0) {
      ZovaTagAttr* entry = Entries();
      ZovaTagAttr* const end = entry + count;
      do {
        entry->name.FreeInto(freer);
        entry->value.FreeInto(freer);
      } while (++entry != end);
    }
    if (BKZOVA_UNLIKELY(!IsBehindTag())) freer.Free(HeadOf(), PlaceOf(HeadOf()->room));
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
  // largest size. The address of the head, or of entries behind the tag
  // with their count's bits; 0 until the first entry needs room.
  std::uintptr_t word = 0;
};

inline void ZovaTagAttrList::Reserve(std::size_t room, void* storage, BlockPlace place) noexcept {
  Head* const head = static_cast<Head*>(storage);
  head->count = 0;
  // A list too long for a slab got a heap block of its own: its room is
  // kept as a grown list's is.
  head->room = place == kWorded ? static_cast<std::uint32_t>(room) : kFixedRoom | place;
  word = reinterpret_cast<std::uintptr_t>(head);
}
