#include "zova_tag.h"

#include <cstring>

#include "tree_builder.h"

// The slab word in front of each tag keeps the tag aligned only up to this.
static_assert(alignof(ZovaTag) <= kSlabAlignment, "a tag needs stricter alignment than its slot gives");
// Attributes kept behind the record stay aligned.
static_assert(sizeof(ZovaTag) % kSlabAlignment == 0, "the room behind a tag must stay aligned");
// Every byte of the record is written and read once per tag of a document.
static_assert(sizeof(void*) != 8 || sizeof(ZovaTag) == 56, "a tag is meant to take 56 bytes");

ZovaTag::~ZovaTag() {
  // Children first (ClearSubTag frees a whole subtree without recursion; a
  // tag that it frees has an empty list by then, so this test is all that
  // most tags cost here); the members' own destructors then free the
  // attribute entries and every block.
  if (!subTags.empty()) ClearSubTag();
}

ZovaTag* ZovaTag::Create(const char* tagName) {
  NameRef inlineName;
  if (tagName == nullptr || inlineName.CopyShort(tagName)) {
    ZovaTag* const tag = new (AllocateBlock(sizeof(ZovaTag))) ZovaTag();
    tag->name.CopyInline(inlineName);
    return tag;
  }
  // The long name lies behind the record and goes with the block.
  const std::size_t length = NameRef::LongLength(tagName);
  ZovaTag* const tag = new (AllocateBlock(sizeof(ZovaTag) + NameRef::StoredBytes(length))) ZovaTag();
  char* const stored = static_cast<char*>(tag->Behind());
  std::memcpy(stored, tagName, length + 1);
  tag->name.HoldElsewhere(stored);
  return tag;
}

ZovaTag* ZovaTag::Clone() const { return TreeBuilder::Copy(*this); }
