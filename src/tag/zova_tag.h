// One node of a document tree. Tags are allocated one by one and never move,
// so a tag's address is its identity (and the handle callers hold).
//
// Tree rules kept by every operation: a tag is in at most one sub-tag list
// and at most once in it; its parent is the tag whose list holds it, or null
// for a root; no tag is below itself; lists hold no null pointers.
//
// A parser's finished root that it still refers to is held by the parser's
// root hold, a tag of the parser's own that callers never see: the one tag
// with an empty name. So the list rules themselves tell the parser when the
// caller hands the root to a list or deletes it (the root leaves the hold),
// and callers see the held root as a root, its parent null.
#pragma once

#include <cstddef>

#include "byte_string.h"
#include "name_ref.h"
#include "sub_tag_array.h"
#include "tag_slab.h"
#include "zova_tag_attr_list.h"

class TreeBuilder;

struct ZovaTag {
  ByteString value;
  NameRef name;
  ZovaTagAttrList attrs;
  SubTagArray subTags;  // owned children, in document order
  ZovaTag* parent;      // holder, not owned; null for a root, or a parser's root hold

  // A new root with that name, as a member or a local; an empty name makes
  // a root hold.
  explicit ZovaTag(const char* tagName) : value(), name(tagName), parent(nullptr) {}
  ~ZovaTag();  // frees the whole subtree

  // A new root with that name, allocated by itself with a long name behind
  // its record, in the same block. Throws std::bad_alloc.
  static ZovaTag* Create(const char* tagName);

  ZovaTag(const ZovaTag&) = delete;
  ZovaTag& operator=(const ZovaTag&) = delete;

  // Frees `tag` (null does nothing) with its subtree, whether it was made
  // by Create or cut from a slab by the tree builder: its storage is freed
  // from the place that the tag keeps. Tags are freed only so, never with
  // `delete`, which could not read the place once the tag is destroyed.
  static void Delete(ZovaTag* tag) noexcept {
    if (tag == nullptr) return;
    const BlockPlace place = tag->subTags.tagPlace;
    tag->~ZovaTag();
    FreeBlock(tag, place);
  }
  static void* operator new(std::size_t) = delete;
  static void operator delete(void*) = delete;

  bool IsRootHold() const noexcept { return name.empty(); }
  // The parent that callers see: null for a root, held or not.
  ZovaTag* VisibleParent() const noexcept {
    return parent == nullptr || parent->IsRootHold() ? nullptr : parent;
  }

  // Inserts `child` at `position` (clamped to append), moving it from a former
  // holder. Returns the child, or null for a null child or one that is this
  // tag or an ancestor of it. A child already in the list stays in place.
  ZovaTag* AddSubTag(int position, ZovaTag* child);

  // Takes `child` out of the list; false when it is not a direct child.
  bool DetachSubTag(ZovaTag* child);

  // Frees every child with its subtree, first to last. Uses no recursion
  // and no memory of its own.
  bool ClearSubTag();

  // Frees `tag`, a tag whose list is empty, handing its blocks and its own
  // storage to the freer.
  static void FreeInto(ZovaTag* tag, BlockFreer& freer) noexcept;

  // A deep copy of this tag and its subtree as a new root. Uses no recursion;
  // a failed copy frees what it had made before the failure passes on.
  ZovaTag* Clone() const;

 private:
  // The tree builder (tree_builder.h) alone makes tags in slabs.
  friend class TreeBuilder;

  // A new root with an empty name, made in storage that the caller got
  // (the builder cuts it from a slab; Create takes it from the heap), which
  // then gives it its name.
  ZovaTag() noexcept : value(), name(), parent(nullptr) {}
  static void* operator new(std::size_t, void* storage) noexcept { return storage; }
  static void operator delete(void*, void*) noexcept {}
  // The room right behind the record.
  void* Behind() noexcept { return this + 1; }
};
