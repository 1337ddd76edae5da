#include "tree_builder.h"

#include <cstring>
#include <vector>

void TreeBuilder::StartJoinedList(ZovaTag& tag, ZovaTag* const* children, std::size_t count) {
  // A list this long is a heap block of its own whatever its size, so an
  // exact one would save nothing: room to grow spares the later joins a
  // reallocation each.
  tag.subTags.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) tag.subTags.AppendReserved(children[i]);
}

// Copies. Each allocation of a copy is made below beside the slab room
// that it takes, so that the two stay one rule: a copy whose blocks fit
// one slab gets a first slab of exactly their size, and holds no more than
// it needs; a larger one starts with slabs of the largest size.

// Long names: one copy per slab of each name that its tags bear. The
// first slot of a key was searched inline already: StoreLongName searches
// it again (HoldFoundName finds only names of 7 or 8 bytes), CopyLongName
// only the second.

void TreeBuilder::StoreLongName(NameRef& to, const char* text, std::size_t home) {
  // The first 8 bytes pick two slots side by side.
  const std::size_t length = NameRef::LongLength(text);
  const std::uint64_t first = WordAt(text, 0);
  const std::size_t at = SlotOf(first);
  for (std::size_t probe = 0; probe < 2; ++probe) {
    const StoredName& slot = storedNames[at ^ probe];
    if (slot.slab == home && slot.length == length && slot.first == first &&
        SameLongText(slot.bytes, text, length)) {
      to.HoldElsewhere(slot.bytes);
      return;
    }
  }
  // The newer name takes the first slot, the one there moves to the second.
  StoredName stored{};
  if (StoreNewName(to, text, length, home, stored)) {
    stored.first = first;
    storedNames[at ^ 1] = storedNames[at];
    storedNames[at] = stored;
  }
}

void TreeBuilder::CopyLongName(NameRef& to, const char* text, std::size_t home) {
  const std::size_t at = SlotOf(reinterpret_cast<std::uintptr_t>(text));
  const StoredName& second = storedNames[at ^ 1];
  if (second.slab == home && second.source == text) {
    to.HoldElsewhere(second.bytes);
    return;
  }
  StoredName stored{};
  if (StoreNewName(to, text, NameRef::LongLength(text), home, stored)) {
    stored.source = text;
    storedNames[at ^ 1] = storedNames[at];
    storedNames[at] = stored;
  }
}

bool TreeBuilder::StoreNewName(NameRef& to, const char* text, std::size_t length, std::size_t home,
                               StoredName& slot) {
  if (home == carver.SlabNumber()) {
    char* const stored = static_cast<char*>(carver.CarveUncounted(NameRef::StoredBytes(length)));
    if (stored != nullptr) {
      std::memcpy(stored, text, length + 1);
      slot.bytes = stored;
      slot.length = length;
      slot.slab = home;
      to.HoldElsewhere(stored);
      return true;
    }
  }
  // The tag's slab is no longer current, or full: a block of its own.
  char* const block = static_cast<char*>(carver.Carve(NameRef::StoredBytes(length)));
  std::memcpy(block, text, length + 1);
  to.TakeOwnBlock(block);
  return false;
}

void TreeBuilder::SetLongAttrValue(ByteString& to, const char* text) {
  const std::size_t length = ByteString::kInline + 1 + std::strlen(text + ByteString::kInline + 1);
  char* const room = static_cast<char*>(ExtendLastTag(ByteString::HeldBytes(length)));
  if (room != nullptr) {
    to.SetHeld(text, length, room);
  } else {
    to.SetLong(text, carver);
  }
}

bool TreeBuilder::SetHeldText(ZovaTag& tag, const char* bytes, std::size_t length) noexcept {
  char* const room = static_cast<char*>(ExtendLastTag(ByteString::HeldBytes(length)));
  if (room == nullptr) return false;
  tag.value.SetHeld(bytes, length, room);
  return true;
}

void TreeBuilder::StoreLongNameOf(ZovaTag& tag, const char* text, std::size_t home) {
  try {
    StoreLongName(tag.name, text, home);
  } catch (...) {
    ZovaTag::Delete(&tag);
    throw;
  }
}

std::size_t TreeBuilder::NameCopyBytes(const NameRef& name) {
  if (name.IsInline()) return 0;
  // Stored in the tag's slab, the most it takes: a copy that fits one slab
  // stores every name there.
  return RoundToSlabAlignment(NameRef::StoredBytes(std::strlen(name.c_str()))) + kBlockGap;
}

// One tag without its children: its record, with its attributes behind it
// when they are few (else in a block cut just before it); its name and its
// attributes' names, while its slab is current; its value and its
// attributes' values; room for its list.
ZovaTag* TreeBuilder::CopyOne(const ZovaTag& source) {
  const std::size_t count = source.attrs.size();
  const std::size_t behind = BytesBehindTag(count);
  BlockPlace ownPlace = kWorded;
  void* const own = count != 0 && behind == 0
                        ? carver.CarvePlaced(ZovaTagAttrList::EmbeddedBytes(count), ownPlace)
                        : nullptr;
  ZovaTag* copy;
  try {
    copy = CarveTag(behind);
  } catch (...) {
    FreeBlock(own, ownPlace);
    throw;
  }
  const std::size_t home = carver.SlabNumber();
  if (own != nullptr) {
    copy->attrs.Reserve(count, own, ownPlace);
  } else if (count != 0) {
    copy->attrs.ReserveBehindTag(copy->Behind());
  }
  try {
    CopyName(copy->name, source.name, home);
    if (count != 0) CopyAttrs(source.attrs, copy->attrs, home);
    copy->value.CopyCarved(source.value, carver);
    copy->subTags.reserve(source.subTags.size(), carver);  // one child needs no block
  } catch (...) {
    ZovaTag::Delete(copy);
    throw;
  }
  return copy;
}

std::size_t TreeBuilder::CopyBytes(const ZovaTag& tag) {
  std::size_t bytes = CarvedPlacedBytes(sizeof(ZovaTag) + BytesBehindTag(tag.attrs.size())) +
                      tag.value.CarvedCopyBytes() + NameCopyBytes(tag.name) + AttrsCopyBytes(tag.attrs);
  if (tag.subTags.size() > 1) bytes += CarvedPlacedBytes(tag.subTags.size() * sizeof(ZovaTag*));
  return bytes;
}

// A list with room reserved for exactly the entries of `source` (not
// empty) becomes its copy. Every entry is counted as soon as it exists, so
// a failed copy leaves only entries that the tag frees.
void TreeBuilder::CopyAttrs(const ZovaTagAttrList& source, ZovaTagAttrList& copy, std::size_t home) {
  const std::size_t total = source.size();
  ZovaTagAttr* const target = copy.Entries();
  const ZovaTagAttr* const from = source.Entries();
  for (std::size_t i = 0; i < total; ++i) {
    new (target + i) ZovaTagAttr{};
    copy.SetCount(static_cast<std::uint32_t>(i) + 1);
    CopyName(target[i].name, from[i].name, home);
    target[i].value.CopyCarved(from[i].value, carver);
  }
}

std::size_t TreeBuilder::AttrsCopyBytes(const ZovaTagAttrList& source) {
  const std::size_t count = source.size();
  if (count == 0) return 0;  // no entries to point at, not even past a null head
  std::size_t bytes =
      BytesBehindTag(count) != 0 ? 0 : CarvedPlacedBytes(ZovaTagAttrList::EmbeddedBytes(count));
  const ZovaTagAttr* const entries = source.Entries();
  for (std::size_t i = 0; i < count; ++i) {
    bytes += NameCopyBytes(entries[i].name) + entries[i].value.CarvedCopyBytes();
  }
  return bytes;
}

// The slab room that a copy of the whole subtree takes, when that is at
// most a largest slab; a largest slab otherwise. The walk stops as soon as
// it passes that size, so it costs little even for a large tree.
std::size_t TreeBuilder::FirstSlabFor(const ZovaTag& root) {
  struct Level {
    const ZovaTag* tag;
    std::size_t next;  // the next child to measure
  };
  // Every level holds a tag already counted, so no more levels fit in the
  // bound than tags do.
  constexpr std::size_t kLevels = kLargestSlab / CarvedPlacedBytes(sizeof(ZovaTag)) + 1;
  Level levels[kLevels];
  std::size_t depth = 1;
  levels[0] = Level{&root, 0};
  std::size_t bytes = CopyBytes(root);
  while (depth > 0 && bytes <= kLargestSlab) {
    Level& top = levels[depth - 1];
    if (top.next == top.tag->subTags.size()) {
      --depth;
      continue;
    }
    const ZovaTag* const child = top.tag->subTags[top.next++];
    bytes += CopyBytes(*child);
    if (bytes <= kLargestSlab) levels[depth++] = Level{child, 0};
  }
  return bytes < kLargestSlab ? bytes : kLargestSlab;
}

// The copy is built depth first, children in order, without recursion:
// the copy's own lists show how far each level has got (the next source
// child to copy is the one at the copy's current child count). A finished
// subtree goes back straight to the nearest level that still has children
// to copy, which a stack of such levels remembers: a chain of single
// children, however long, is walked once, down, and never again on the
// way back up.
ZovaTag* TreeBuilder::Copy(const ZovaTag& source) {
  TreeBuilder builder(FirstSlabFor(source));
  ZovaTag* const root = builder.CopyOne(source);
  try {
    struct Level {
      const ZovaTag* source;
      ZovaTag* copy;
    };
    std::vector<Level> unfinished;  // levels with children left to copy, innermost last
    const ZovaTag* from = &source;
    ZovaTag* copy = root;
    while (true) {
      // `copy` has just been made: its children are still to come.
      const std::size_t count = from->subTags.size();
      if (count == 0) {
        if (unfinished.empty()) break;
        const Level resumed = unfinished.back();
        from = resumed.source;
        copy = resumed.copy;
        if (copy->subTags.size() + 1 == from->subTags.size()) unfinished.pop_back();  // its last child next
      } else if (count > 1) {
        unfinished.push_back(Level{from, copy});
      }
      const ZovaTag* const sourceChild = from->subTags[copy->subTags.size()];
      ZovaTag* const childCopy = builder.CopyOne(*sourceChild);
      copy->subTags.AppendReserved(childCopy);  // room made by CopyOne
      childCopy->parent = copy;
      from = sourceChild;
      copy = childCopy;
    }
  } catch (...) {
    ZovaTag::Delete(root);
    throw;
  }
  return root;
}
