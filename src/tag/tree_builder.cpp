#include "tree_builder.h"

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

// One tag without its children: its record, with its attributes behind it
// when they are few; its two strings; its attributes; room for its list.
ZovaTag* TreeBuilder::CopyOne(const ZovaTag& source) {
  const std::size_t behind = BytesBehindTag(source.attrs.size());
  // The record is cut first (the allocation precedes the arguments), and a
  // failed string copy gives it back.
  ZovaTag* const copy =
      new (carver, behind) ZovaTag(ByteString(source.value, carver), ByteString(source.name, carver));
  try {
    if (!source.attrs.empty()) CopyAttrs(source.attrs, copy->attrs, behind == 0 ? nullptr : copy->Behind());
    copy->subTags.reserve(source.subTags.size(), carver);  // one child needs no block
  } catch (...) {
    delete copy;
    throw;
  }
  return copy;
}

std::size_t TreeBuilder::CopyBytes(const ZovaTag& tag) {
  std::size_t bytes = CarvedBytes(sizeof(ZovaTag) + BytesBehindTag(tag.attrs.size())) +
                      tag.value.CarvedCopyBytes() + tag.name.CarvedCopyBytes() + AttrsCopyBytes(tag.attrs);
  if (tag.subTags.size() > 1) bytes += CarvedBytes(tag.subTags.size() * sizeof(ZovaTag*));
  return bytes;
}

// An empty list becomes a copy of `source` (not empty), its room at
// `behind` or, when that is null, in a carved block of exactly its size. A
// failed copy leaves the list empty.
void TreeBuilder::CopyAttrs(const ZovaTagAttrList& source, ZovaTagAttrList& copy, void* behind) {
  const std::size_t total = source.size();
  copy.Reserve(total, behind, carver);
  ZovaTagAttr* const target = copy.Entries();
  const ZovaTagAttr* const from = source.Entries();
  std::size_t made = 0;
  try {
    for (; made < total; ++made) {
      new (target + made)
          ZovaTagAttr{ByteString(from[made].name, carver), ByteString(from[made].value, carver)};
    }
  } catch (...) {
    while (made > 0) target[--made].~ZovaTagAttr();
    copy.FreeHeadBlock();  // room behind the tag goes with the tag's block
    copy.head = nullptr;
    throw;
  }
  copy.head->count = static_cast<std::uint32_t>(total);
}

std::size_t TreeBuilder::AttrsCopyBytes(const ZovaTagAttrList& source) {
  const std::size_t count = source.size();
  if (count == 0) return 0;  // no entries to point at, not even past a null head
  std::size_t bytes = BytesBehindTag(count) != 0 ? 0 : CarvedBytes(ZovaTagAttrList::EmbeddedBytes(count));
  const ZovaTagAttr* const entries = source.Entries();
  for (std::size_t i = 0; i < count; ++i) {
    bytes += entries[i].name.CarvedCopyBytes() + entries[i].value.CarvedCopyBytes();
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
  constexpr std::size_t kLevels = kLargestSlab / CarvedBytes(sizeof(ZovaTag)) + 1;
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
    delete root;
    throw;
  }
  return root;
}
