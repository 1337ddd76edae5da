// Deep copies. The copy is built depth first, children in order, without
// recursion: the copy's own lists show how far each level has got (the next
// source child to copy is the one at the copy's current child count). A
// finished subtree goes back straight to the nearest level that still has
// children to copy, which a stack of such levels remembers: a chain of
// single children, however long, is walked once, down, and never again on
// the way back up.
//
// Every record of the copy is cut from slabs of the copy's own. A copy that
// fits in one slab gets a slab of exactly its size, so a small copy holds no
// more than it needs; a larger one starts with slabs of the largest size.
#include <vector>

#include "zova_tag.h"

namespace {

// The room that a copy of `tag` keeps behind its record for its attributes.
std::size_t TrailingBytes(const ZovaTag& tag) {
  const std::size_t count = tag.attrs.size();
  return count == 0 ? 0 : ZovaTagAttrList::BytesBehindTag(count);
}

// The slab room that the copy of `tag` itself takes, not counting its
// children: the tag, its long strings and its two arrays.
std::size_t CopyBytes(const ZovaTag& tag) {
  std::size_t bytes = CarvedBytes(sizeof(ZovaTag) + TrailingBytes(tag)) + tag.value.CarvedCopyBytes() +
                      tag.name.CarvedCopyBytes() + tag.attrs.CarvedBytesOnItsOwn();
  // A list of one child holds it inline, without a block.
  if (tag.subTags.size() > 1) bytes += CarvedBytes(tag.subTags.size() * sizeof(ZovaTag*));
  return bytes;
}

// The slab room that a copy of the whole subtree takes, when that is at
// most a largest slab; a largest slab otherwise. The walk stops as soon as
// it passes that size, so it costs little even for a large tree.
std::size_t FirstSlabFor(const ZovaTag& root) {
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

// A copy of `source` alone, its attributes behind its record.
ZovaTag* CopyOf(const ZovaTag& source, TagCarver& carver) {
  return new (carver, TrailingBytes(source)) ZovaTag(source, carver);
}

}  // namespace

// Cut with TrailingBytes(source) behind the record (see CopyOf).
ZovaTag::ZovaTag(const ZovaTag& source, TagCarver& carver)
    : value(source.value, carver), name(source.name, carver), parent(nullptr) {
  // A failure below destroys the members made so far with the tag.
  if (!source.attrs.empty())
    attrs.CopyFrom(source.attrs, TrailingBytes(source) == 0 ? nullptr : Behind(), carver);
  if (!source.subTags.empty()) subTags.reserve(source.subTags.size(), carver);
}

ZovaTag* ZovaTag::Clone() const {
  TagCarver carver(FirstSlabFor(*this));
  ZovaTag* const root = CopyOf(*this, carver);
  try {
    struct Level {
      const ZovaTag* source;
      ZovaTag* copy;
    };
    std::vector<Level> unfinished;  // levels with children left to copy, innermost last
    const ZovaTag* source = this;
    ZovaTag* copy = root;
    while (true) {
      // `copy` has just been made: its children are still to come.
      const std::size_t count = source->subTags.size();
      if (count == 0) {
        if (unfinished.empty()) break;
        const Level resumed = unfinished.back();
        source = resumed.source;
        copy = resumed.copy;
        if (copy->subTags.size() + 1 == source->subTags.size()) unfinished.pop_back();  // its last child next
      } else if (count > 1) {
        unfinished.push_back(Level{source, copy});
      }
      const ZovaTag* const sourceChild = source->subTags[copy->subTags.size()];
      ZovaTag* const childCopy = CopyOf(*sourceChild, carver);
      copy->subTags.push_back(childCopy);  // reserved by the constructor
      childCopy->parent = copy;
      source = sourceChild;
      copy = childCopy;
    }
  } catch (...) {
    delete root;
    throw;
  }
  return root;
}
