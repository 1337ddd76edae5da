#include "zova_tag.h"

// The slab word in front of each tag keeps the tag aligned only up to this.
static_assert(alignof(ZovaTag) <= kSlabAlignment, "a tag needs stricter alignment than its slot gives");

ZovaTag::ZovaTag(const char* tagName) : value(), name(tagName ? tagName : ""), parent(nullptr) {}

ZovaTag::~ZovaTag() {
  // Children first (ClearSubTag frees a whole subtree without recursion; a
  // tag that it frees has an empty list by then, so this test is all that
  // most tags cost here); the members' own destructors then free the
  // attribute entries and every block.
  if (!subTags.empty()) ClearSubTag();
}
