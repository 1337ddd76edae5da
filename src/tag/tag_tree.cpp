// The tag's tree operations: inserting, moving, detaching and freeing
// children. The list itself is SubTagArray (sub_tag_array.h).
#include <algorithm>

#include "zova_tag.h"

ZovaTag* ZovaTag::AddSubTag(int position, ZovaTag* child) {
  const std::size_t count = subTags.size();
  const std::size_t at = static_cast<unsigned>(position) < static_cast<unsigned>(count)
                             ? static_cast<std::size_t>(position)
                             : count;
  if (child == nullptr) return nullptr;
  // By the tree rules the child is in this list exactly when its parent is
  // this tag, so no scan is needed to answer that.
  if (child->parent == this) return child;
  // A child with no children of its own can be an ancestor of nothing, so
  // only this tag itself need be ruled out; otherwise walk up to the root.
  if (child == this) return nullptr;
  if (!child->subTags.empty()) {
    for (const ZovaTag* up = parent; up != nullptr; up = up->parent) {
      if (up == child) return nullptr;
    }
  }
  // Room first: once the child has left its former holder, nothing may fail.
  // A former holder may be a parser's root hold: the parser forgets its root
  // here.
  subTags.ReserveOneMore();
  if (child->parent != nullptr) child->parent->DetachSubTag(child);
  subTags.insert(subTags.begin() + static_cast<std::ptrdiff_t>(at), child);
  child->parent = this;
  return child;
}

bool ZovaTag::DetachSubTag(ZovaTag* child) {
  if (child == nullptr || child->parent != this) return false;
  const auto found = std::find(subTags.begin(), subTags.end(), child);
  if (found == subTags.end()) return false;
  subTags.erase(found);
  child->parent = nullptr;
  return true;
}

inline void ZovaTag::FreeInto(ZovaTag* tag, BlockFreer& freer) noexcept {
  // In the order they were carved, so that they make one run.
  const BlockPlace place = tag->subTags.tagPlace;
  tag->name.FreeInto(freer);
  tag->attrs.FreeInto(freer);
  tag->subTags.FreeInto(freer);
  tag->value.FreeInto(freer);
  // Every block is handed over and the list is empty: the destructor would
  // have nothing left to do, so the record's storage goes without it.
  freer.Free(tag, place);
}

namespace {

void ReverseChildren(ZovaTag* tag) {
  // A single child, every level of a chain, needs no reversing.
  if (tag->subTags.size() > 1) std::reverse(tag->subTags.begin(), tag->subTags.end());
}

// Frees `top`, a child of `holder` with children of its own, with its
// subtree (see ClearSubTag). Kept apart from the loop over the holder's
// list, which meets mostly leaves.
[[gnu::noinline]] void FreeSubtreeBelow(ZovaTag* top, const ZovaTag* holder, BlockFreer& freer) noexcept {
  ReverseChildren(top);
  ZovaTag* current = top;
  while (current != holder) {
    if (current->subTags.empty()) {
      ZovaTag* const above = current->parent;
      ZovaTag::FreeInto(current, freer);
      current = above;
      continue;
    }
    ZovaTag* const child = current->subTags.back();
    current->subTags.pop_back();
    if (child->subTags.empty()) {
      ZovaTag::FreeInto(child, freer);
      continue;
    }
    if (current->subTags.empty()) {
      // Nothing of `current` is needed any more: the child returns to the
      // nearest tag that still has children to free.
      child->parent = current->parent;
      ZovaTag::FreeInto(current, freer);  // its list is empty, so its destructor does not descend
    }
    ReverseChildren(child);
    current = child;
  }
}

}  // namespace

bool ZovaTag::ClearSubTag() {
  // Depth-first, children first to last, with no recursion and no extra
  // memory: a list below this tag is reversed when its tag is entered, so
  // popping from the back yields the children in order, and `parent` leads
  // back up. This tag's own list is read front to back by one index instead
  // and emptied at the end, which spares a pass over the longest list of a
  // wide tree. A tag is freed as soon as its last child has been taken off
  // its list, before that child's subtree: the way back up then passes only
  // tags that still hold children, so a long chain is freed in one pass,
  // front to back, instead of a walk down and a second walk up through
  // memory that has left the cache by then.
  // The blocks are handed to a freer, so that each run of them from one
  // slab costs a single step on its counter.
  BlockFreer freer;
  ZovaTag* const* const end = subTags.end();
  for (ZovaTag* const* next = subTags.begin(); next != end; ++next) {
    ZovaTag* const topChild = *next;
    if (topChild->subTags.empty()) {
      FreeInto(topChild, freer);  // a leaf, the most common tag: nothing to enter
      continue;
    }
    FreeSubtreeBelow(topChild, this, freer);
  }
  subTags.clear();
  return true;
}
