// The tree builder: the one code that knows how a parsed or cloned tree
// lies in slabs. It owns the carver of one document or one copy and offers
// the few operations that the parser and the clone need: a tag made with
// its name and attributes, text stored in a value, a tag's children given
// to its list, and a deep copy. The string, list and attribute types keep
// the matching entry points private, with the builder as their one friend.
//
// What a built tree is made of:
// Every block below is placed (tag_slab.h) but a long name's own block.
// - a tag: a block cut from the slabs, with up to kMostBehindTag attributes
//   in the same block behind its record; more attributes get a carved
//   block of exactly their number, cut just before the tag;
// - a name longer than a name holds inline (the tag's or an attribute's):
//   stored once in each slab that has tags bearing it, in room of that slab
//   that no block counts, so that it lasts as long as the slab, and so as
//   long as every tag of the slab. Only a tag of the slab refers to it; a
//   name that its tag's slab has no room for gets a carved block of its
//   own instead;
// - an attribute's long value, and a value's first text: behind the tag's
//   block, which grows in place for them while no other block has been cut
//   since the tag (else a tight block cut from the slabs); a value's later
//   runs grow it on the heap;
// - a list: made once, for exactly its children (one is held in the list's
//   own field, more get a carved block), or, for more than
//   kMostCarvedChildren, a heap block that its children join one by one.
//
// A built tree is an ordinary tree: `delete` frees any of its tags with
// the subtree, whatever state the builder is in. The builder itself frees
// nothing but the slabs it took ahead and never cut from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "hints.h"
#include "tag_slab.h"
#include "zova_tag.h"

class TreeBuilder {
 public:
  TreeBuilder() = default;
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // The longest list that GiveChildren makes: a longer one would not be cut
  // from a slab.
  static constexpr std::size_t kMostCarvedChildren = kLargestCarved / sizeof(ZovaTag*);

  // A new root named `name` (not empty), with the pairs of `pairs` (names
  // and values in turn, up to a null name) whose value is not empty, in
  // their order. The names are taken to differ, as expat refuses a start
  // tag that repeats one. Throws before anything is left behind.
  BKZOVA_ALWAYS_INLINE ZovaTag* MakeTag(const char* name, const char* const* pairs) {
    std::size_t count = 0;
    for (const char* const* pair = pairs; pair[0] != nullptr; pair += 2) {
      if (pair[1][0] != '\0') ++count;
    }
    std::size_t home;
    if (count == 0) return MakeRecord(name, 0, home);
    return MakeTagWithAttrs(name, pairs, count);
  }

  // Text, never lying inside the value it goes to. SetText gives an empty
  // value its first text (not empty); AppendText adds a run behind what a
  // value holds.
  void SetText(ZovaTag& tag, const char* bytes, std::size_t length) {
    if (length > ByteString::kInline && &tag == lastTag && SetHeldText(tag, bytes, length)) return;
    tag.value.append(bytes, length, carver);
  }
  static void AppendText(ZovaTag& tag, const char* bytes, std::size_t length) {
    tag.value.AppendRun(bytes, length);
  }
  // Drops the value's trailing bytes for which `drop` holds.
  template <typename Predicate>
  static void TrimTextEnd(ZovaTag& tag, Predicate drop) noexcept {
    tag.value.TrimEnd(drop);
  }

  // Children, which name `tag` as their parent already. GiveChildren: a
  // tag whose list never had room gets exactly these, 1 to
  // kMostCarvedChildren of them; nothing can fail for one.
  void GiveChildren(ZovaTag& tag, ZovaTag* const* children, std::size_t count) {
    tag.subTags.AssignExactly(children, count, carver);
  }
  // A list that children join one at a time instead, for a tag about to
  // have more than kMostCarvedChildren: StartJoinedList gives a tag whose
  // list never had room the children it has so far, in a heap block with
  // room to grow; Join appends one into room that HasRoomToJoin reports or
  // MakeRoomToJoin makes.
  static void StartJoinedList(ZovaTag& tag, ZovaTag* const* children, std::size_t count);
  static bool HasRoomToJoin(const ZovaTag& tag) { return tag.subTags.size() < tag.subTags.GrowingRoom(); }
  static void MakeRoomToJoin(ZovaTag& tag) { tag.subTags.ReserveOneMore(); }
  static void Join(ZovaTag& tag, ZovaTag* child) { tag.subTags.AppendToBlock(child); }

  // No more tags are coming: the slabs taken ahead go back now rather than
  // with the builder. Later building still works.
  void Finish() noexcept { carver.FreeSpareSlabs(); }

  // A deep copy of `source` and its subtree as a new root, every block cut
  // from slabs of its own. Uses no recursion; a failed copy frees what it
  // had made before the failure passes on.
  static ZovaTag* Copy(const ZovaTag& source);

 private:
  // A tag keeps its attributes behind its record when they are this few
  // (most tags have at most a handful), since a large block on its own
  // leaves less unused at the end of a slab.
  static constexpr std::size_t kMostBehindTag = 4;
  static_assert(kMostBehindTag < ZovaTagAttrList::kBehindBits, "the count behind a tag must fit its bits");
  // The room that a tag with `count` attributes keeps for them behind its
  // record: all of them, without a head, when there are 1 to
  // kMostBehindTag, else none.
  static std::size_t BytesBehindTag(std::size_t count) {
    return count - 1 < kMostBehindTag ? count * sizeof(ZovaTagAttr) : 0;
  }

  explicit TreeBuilder(std::size_t firstSlabBytes) : carver(firstSlabBytes) {}

  // A new tag with an empty name in a block cut from the slabs, placed,
  // with `behind` bytes behind its record.
  ZovaTag* CarveTag(std::size_t behind) {
    BlockPlace place = kWorded;
    ZovaTag* const tag = new (carver.CarvePlaced(sizeof(ZovaTag) + behind, place)) ZovaTag();
    tag->subTags.tagPlace = place;
    return tag;
  }

  // A tag named `name` in a carved block with `behind` bytes behind its
  // record; `home` is the number of the slab that holds it.
  ZovaTag* MakeRecord(const char* name, std::size_t behind, std::size_t& home);
  ZovaTag* MakeTagWithAttrs(const char* name, const char* const* pairs, std::size_t count);
  // Appends the pairs with a value into room reserved for exactly them,
  // behind the tag or behind a head.
  template <bool kBehindTag>
  void AppendParsedPairs(ZovaTagAttrList& list, const char* const* pairs, std::size_t home);
  // An attribute's value (empty) of the tag made last: a long one goes
  // behind the tag's block when it can (see ExtendLastTag), else into a
  // carved block.
  void SetAttrValue(ByteString& to, const char* text) {
    if (BKZOVA_LIKELY(to.CopyShort(text))) return;
    SetLongAttrValue(to, text);
  }
  void SetLongAttrValue(ByteString& to, const char* text);

  // Names. `to` (empty) becomes `text`, or a copy of `from`, for a tag of
  // the slab numbered `home`: inline when short, else stored once in that
  // slab while it is the current one (a block of its own otherwise). The
  // common case, a name of 7 or 8 bytes found in the first slot of its key
  // (names repeat), is held here, without counting its length; the rest
  // of the search, and storing, are out of line.
  void SetName(NameRef& to, const char* text, std::size_t home) {
    const std::size_t length = ShortNameLength(text);
    if (length <= NameRef::kInline) {
      to.SetInline(text, length);
    } else if (!HoldFoundName(to, text, home)) {
      StoreLongName(to, text, home);
    }
  }
  // The length of a name of up to NameRef::kInline bytes, found byte by
  // byte (better predicted than a call for these few); one more for any
  // longer name.
  static std::size_t ShortNameLength(const char* text) {
    if (text[0] == '\0') return 0;
    if (text[1] == '\0') return 1;
    if (text[2] == '\0') return 2;
    if (text[3] == '\0') return 3;
    if (text[4] == '\0') return 4;
    if (text[5] == '\0') return 5;
    if (text[6] == '\0') return 6;
    return NameRef::kInline + 1;
  }
  void CopyName(NameRef& to, const NameRef& from, std::size_t home) {
    if (to.CopyInline(from)) return;
    const char* const text = from.Address();
    const StoredName& slot = storedNames[SlotOf(reinterpret_cast<std::uintptr_t>(text))];
    if (BKZOVA_LIKELY(slot.slab == home && slot.source == text)) {
      to.HoldElsewhere(slot.bytes);
      return;
    }
    CopyLongName(to, text, home);
  }
  // For a `text` longer than the inline room: holds the bytes stored in
  // the slab numbered `home` that the first slot of its key names, when
  // they are a name of 7 or 8 bytes equal to `text`; false otherwise. The
  // first 8 bytes lie within the text (its first 7 are not zero); when
  // they equal a stored name's, so does the text up to the 8th, so its
  // 9th byte may be read too.
  bool HoldFoundName(NameRef& to, const char* text, std::size_t home) {
    const std::uint64_t first = WordAt(text, 0);
    const StoredName& slot = storedNames[SlotOf(first)];
    if (BKZOVA_LIKELY(slot.slab == home && slot.first == first &&
                      (slot.length == NameRef::kInline + 1 ||
                       (slot.length == NameRef::kInline + 2 && text[NameRef::kInline + 2] == '\0')))) {
      to.HoldElsewhere(slot.bytes);
      return true;
    }
    return false;
  }
  // The rest of the search for a name that HoldFoundName did not find, and
  // storing it; CopyLongName the same for a copy's name.
  void StoreLongName(NameRef& to, const char* text, std::size_t home);
  void CopyLongName(NameRef& to, const char* text, std::size_t home);
  // The same as StoreLongName for the name of `tag`, which is freed if
  // that fails.
  void StoreLongNameOf(ZovaTag& tag, const char* text, std::size_t home);
  struct StoredName;
  // Stores `text` in the slab numbered `home`, filling `slot` but for its
  // key, and returns true; or in a block of its own, false.
  bool StoreNewName(NameRef& to, const char* text, std::size_t length, std::size_t home, StoredName& slot);
  // The slot of the table that a key picks first; its neighbour (the slot
  // number with its lowest bit flipped) is the second.
  static constexpr std::size_t SlotOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 59);
  }
  // The 8 bytes of `text` from `at`, which lie within it.
  static std::uint64_t WordAt(const char* text, std::size_t at) {
    std::uint64_t word;
    BKZOVA_COPY_BYTES(&word, text + at, sizeof word);
    return word;
  }
  // Whether two texts of `length` bytes (more than NameRef::kInline), each
  // with its zero, are equal, their first 8 bytes known to be: a word at a
  // time, the last word ending at the zero (it overlaps the one before it),
  // so that a short name takes one test and nothing is read past either
  // zero.
  static bool SameLongText(const char* stored, const char* text, std::size_t length) {
    const std::size_t last = length + 1 - 8;
    if (WordAt(stored, last) != WordAt(text, last)) return false;
    for (std::size_t at = 8; at < last; at += 8) {
      if (WordAt(stored, at) != WordAt(text, at)) return false;
    }
    return true;
  }
  // The slab room that a copy of `name` takes at most.
  static std::size_t NameCopyBytes(const NameRef& name);

  // The copy of one tag and what it needs (tree_builder.cpp), each beside
  // the slab room that it takes, which sizes a copy's first slab.
  ZovaTag* CopyOne(const ZovaTag& source);
  static std::size_t CopyBytes(const ZovaTag& tag);
  void CopyAttrs(const ZovaTagAttrList& source, ZovaTagAttrList& copy, std::size_t home);
  static std::size_t AttrsCopyBytes(const ZovaTagAttrList& source);
  static std::size_t FirstSlabFor(const ZovaTag& root);

  // Room for `bytes` more at the end of the block of the tag made last,
  // when no other block was cut since (see TagCarver::ExtendLast), or null:
  // a parsed value's first text and its long attribute values then need no
  // block, and no slab word, of their own.
  void* ExtendLastTag(std::size_t bytes) noexcept {
    void* const room = carver.ExtendLast(lastTag, lastTagBytes, bytes);
    if (room != nullptr) lastTagBytes += bytes;
    return room;
  }
  // The value of `tag`, the tag made last, becomes the `length` bytes
  // behind its block; false, with nothing changed, when they do not fit.
  bool SetHeldText(ZovaTag& tag, const char* bytes, std::size_t length) noexcept;

  TagCarver carver;
  ZovaTag* lastTag = nullptr;    // the tag that MakeTag made last
  std::size_t lastTagBytes = 0;  // its block's bytes so far
  // The long names stored so far, found by a hash of their first 8 bytes (of the
  // address of the source's bytes in a copy, which cannot change while it
  // is made); an entry counts only while the slab that it names is the
  // current one.
  struct StoredName {
    std::uint64_t first;  // the first 8 bytes
    std::size_t length;
    const char* source;  // a copy's: the bytes copied
    const char* bytes;
    std::size_t slab;  // the carver's number of the slab that holds it; 0 for none
  };
  static constexpr std::size_t kNameSlots = 32;  // SlotOf gives one of them
  StoredName storedNames[kNameSlots] = {};
};

inline ZovaTag* TreeBuilder::MakeRecord(const char* name, std::size_t behind, std::size_t& home) {
  ZovaTag* const tag = CarveTag(behind);
  home = carver.SlabNumber();
  lastTag = tag;
  lastTagBytes = sizeof(ZovaTag) + behind;
  const std::size_t length = ShortNameLength(name);
  if (BKZOVA_LIKELY(length <= NameRef::kInline)) {
    tag->name.SetInline(name, length);
  } else if (!HoldFoundName(tag->name, name, home)) {
    StoreLongNameOf(*tag, name, home);
  }
  return tag;
}

BKZOVA_ALWAYS_INLINE ZovaTag* TreeBuilder::MakeTagWithAttrs(const char* name, const char* const* pairs,
                                                            std::size_t count) {
  const std::size_t behind = BytesBehindTag(count);
  // A block of their own is cut before the tag, so that the tag's slab is
  // the current one while the names are stored.
  BlockPlace ownPlace = kWorded;
  void* const own =
      behind == 0 ? carver.CarvePlaced(ZovaTagAttrList::EmbeddedBytes(count), ownPlace) : nullptr;
  std::size_t home;
  ZovaTag* tag;
  try {
    tag = MakeRecord(name, behind, home);
  } catch (...) {
    FreeBlock(own, ownPlace);
    throw;
  }
  try {
    if (behind == 0) {
      tag->attrs.Reserve(count, own, ownPlace);
      AppendParsedPairs<false>(tag->attrs, pairs, home);
    } else {
      tag->attrs.ReserveBehindTag(tag->Behind());
      AppendParsedPairs<true>(tag->attrs, pairs, home);
    }
  } catch (...) {
    ZovaTag::Delete(tag);  // with the entries made so far
    throw;
  }
  return tag;
}

template <bool kBehindTag>
inline void TreeBuilder::AppendParsedPairs(ZovaTagAttrList& list, const char* const* pairs,
                                           std::size_t home) {
  // Where the count goes and the next entry are held in locals: the bytes
  // copied below could alias any field, which would otherwise be read back
  // after each. Behind the tag, the list's word counts in its low bits.
  std::uintptr_t word = list.word;
  ZovaTagAttrList::Head* const counted = kBehindTag ? nullptr : list.HeadOf();
  ZovaTagAttr* entry = list.Entries();
  for (; pairs[0] != nullptr; pairs += 2) {
    const char* const value = pairs[1];
    if (value[0] == '\0') continue;
    // Counted as soon as it exists, so a failed copy leaves only entries
    // that the tag frees. A long value moves the carver to a new slab at
    // times; the names after it then get blocks of their own.
    new (entry) ZovaTagAttr{};
    if (kBehindTag) {
      list.word = ++word;
    } else {
      ++counted->count;
    }
    SetName(entry->name, pairs[0], home);
    SetAttrValue(entry->value, value);
    ++entry;
  }
}
