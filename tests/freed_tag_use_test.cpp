// Tags of a parsed document or of a clone share slabs, so a freed tag's
// memory stays mapped while any tag of its slab lives. The sanitizer build
// poisons what no live block uses: reading a freed tag there must fail as a
// use after free does on the heap, instead of showing its old bytes.
#include <gtest/gtest.h>

#include <string>

#include "bkZova.h"
#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

#if defined(__SANITIZE_ADDRESS__)
#define BKZOVA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BKZOVA_TEST_ASAN 1
#endif
#endif

namespace {

using test_support::ParseWhole;

const char kDocument[] =
    "<r><gone a='1' b='a value longer than fifteen bytes'>text past fifteen bytes<in/></gone><kept/></r>";

// The document's first child and its root are freed; the kept sibling holds
// their slab, so only the poisoning can tell.
struct FreedTags {
  ZovaTag* kept;
  ZovaTag* freed;
};

FreedTags FreeAllButOne(ZovaTag* root) {
  ZovaTag* const freed = bkGetZovaTagSubTag(root, 0, 0);
  ZovaTag* const kept = bkGetZovaTagSubTag(root, 1, 1);
  bkDeleteZovaTag(root);
  return {kept, freed};
}

class FreedTagUse : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
#ifndef BKZOVA_TEST_ASAN
    GTEST_SKIP() << "only the AddressSanitizer build poisons freed blocks";
#endif
  }
  // The document itself, or a clone of it.
  ZovaTag* Tree() {
    ZovaTag* const parsed = ParseWhole(kDocument).release();
    if (!GetParam()) return parsed;
    ZovaTag* const copy = bkCloneZovaTag(parsed);
    bkDeleteZovaTag(parsed);
    return copy;
  }
};

TEST_P(FreedTagUse, ReadingAFreedTagFails) {
  const FreedTags tags = FreeAllButOne(Tree());
  EXPECT_DEATH(bkGetZovaTagName(tags.freed), "use-after-poison");
  EXPECT_DEATH(bkGetZovaTagSubTagCount(tags.freed), "use-after-poison");
  EXPECT_STREQ(bkGetZovaTagName(tags.kept), "kept");  // the live neighbour is untouched
  bkDeleteZovaTag(tags.kept);
}

TEST_P(FreedTagUse, ReadingAFreedAttributeOrValueFails) {
  ZovaTag* const root = Tree();
  ZovaTag* const child = bkGetZovaTagSubTag(root, 0, 0);
  const char* const value = bkGetZovaTagValue(child);
  const char* const attr = bkGetZovaTagAttrValue(child, 1);
  const FreedTags tags = FreeAllButOne(root);
  EXPECT_DEATH(
      {
        volatile char byte = value[0];
        (void)byte;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        volatile char byte = attr[0];
        (void)byte;
      },
      "use-after-poison");
  bkDeleteZovaTag(tags.kept);
}

TEST_P(FreedTagUse, FreeingATagTwiceFails) {
  const FreedTags tags = FreeAllButOne(Tree());
  EXPECT_DEATH(bkDeleteZovaTag(tags.freed), "use-after-poison");
  bkDeleteZovaTag(tags.kept);
}

std::string TreeKind(const testing::TestParamInfo<bool>& tree) { return tree.param ? "Clone" : "Parsed"; }

INSTANTIATE_TEST_SUITE_P(ParsedAndCloned, FreedTagUse, testing::Bool(), TreeKind);

}  // namespace
