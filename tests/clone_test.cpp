// Tag cloning: a deep copy with the same shape and content at
// every level, whose parents stay inside the copy, which shares no record or
// string with the source, and which lives and dies independently of it.
// Copies of a million-level chain and a million-wide tag are made without
// recursion, on the main stack and on a thread. Runs under the sanitizers
// too, so a record shared between source and copy shows up as a use after
// free or a double free.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bkZova.h"
#include "support/tree_walk.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// ---- Helpers -------------------------------------------------------------

ZovaTag* Parse(const char* document) {
  ZovaParser* parser = bkCreateZovaParser();
  EXPECT_NE(parser, nullptr);
  EXPECT_EQ(bkParserZovaBuffer(parser, document, static_cast<int>(std::strlen(document)), 1), 1);
  ZovaTag* root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  EXPECT_NE(root, nullptr);
  return root;
}

ZovaTag* Append(ZovaTag* holder, const char* name) {
  ZovaTag* child = bkCreateZovaTag(name);
  EXPECT_EQ(bkAddZovaTagSubTag(holder, -1, child), child);
  return child;
}

Entries AttrsOf(ZovaTag* tag) {
  Entries entries;
  for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i)
    entries.emplace_back(bkGetZovaTagAttrName(tag, i), bkGetZovaTagAttrValue(tag, i));
  return entries;
}

// One tag's own content, in the depth-first order of a tree.
struct Node {
  int depth;
  std::string name, value;
  Entries attrs;
  int children;
  bool operator==(const Node& other) const {
    return depth == other.depth && name == other.name && value == other.value && attrs == other.attrs &&
           children == other.children;
  }
};

// The content of a whole tree, depth first. Two equal descriptions mean the
// same shape and content at every level.
std::vector<Node> Describe(ZovaTag* root) {
  std::vector<Node> nodes;
  test_support::ForEachTag(root, [&](ZovaTag* tag, int depth) {
    nodes.push_back(
        {depth, bkGetZovaTagName(tag), bkGetZovaTagValue(tag), AttrsOf(tag), bkGetZovaTagSubTagCount(tag)});
  });
  return nodes;
}

// Every tag of a tree.
std::unordered_set<ZovaTag*> TagsOf(ZovaTag* root) {
  std::unordered_set<ZovaTag*> tags;
  test_support::ForEachTag(root, [&](ZovaTag* tag, int) { tags.insert(tag); });
  return tags;
}

// Every string pointer that the tags of a tree hand out.
std::unordered_set<const char*> StringsOf(ZovaTag* root) {
  std::unordered_set<const char*> strings;
  test_support::ForEachTag(root, [&](ZovaTag* tag, int) {
    strings.insert(bkGetZovaTagName(tag));
    strings.insert(bkGetZovaTagValue(tag));
    for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i) {
      strings.insert(bkGetZovaTagAttrName(tag, i));
      strings.insert(bkGetZovaTagAttrValue(tag, i));
    }
  });
  return strings;
}

// Walks source and copy side by side, without recursion: at every level the
// same name, value, attributes in order and number of children; every child
// of the copy names as its parent the copy that holds it; no tag of the copy
// is a tag of the source, and no string pointer is shared.
::testing::AssertionResult IsCloneOf(ZovaTag* copy, ZovaTag* source) {
  if (copy == nullptr) return ::testing::AssertionFailure() << "null copy";
  if (bkGetZovaTagParentTag(copy) != nullptr)
    return ::testing::AssertionFailure() << "the copy is not a root";
  const std::unordered_set<ZovaTag*> sourceTags = TagsOf(source);
  std::vector<std::pair<ZovaTag*, ZovaTag*>> pending{{copy, source}};
  std::size_t visited = 0;
  while (!pending.empty()) {
    const auto [c, s] = pending.back();
    pending.pop_back();
    ++visited;
    if (sourceTags.count(c) != 0) return ::testing::AssertionFailure() << "the copy holds a source tag";
    if (std::strcmp(bkGetZovaTagName(c), bkGetZovaTagName(s)) != 0)
      return ::testing::AssertionFailure() << "name " << bkGetZovaTagName(c) << " != " << bkGetZovaTagName(s);
    if (std::strcmp(bkGetZovaTagValue(c), bkGetZovaTagValue(s)) != 0)
      return ::testing::AssertionFailure() << "value of " << bkGetZovaTagName(s) << " differs";
    if (AttrsOf(c) != AttrsOf(s))
      return ::testing::AssertionFailure() << "attributes of " << bkGetZovaTagName(s) << " differ";
    if (bkGetZovaTagName(c) == bkGetZovaTagName(s) || bkGetZovaTagValue(c) == bkGetZovaTagValue(s))
      return ::testing::AssertionFailure() << "a string is shared";
    for (int i = 0; i < bkGetZovaTagAttrCount(s); ++i) {
      if (bkGetZovaTagAttrName(c, i) == bkGetZovaTagAttrName(s, i) ||
          bkGetZovaTagAttrValue(c, i) == bkGetZovaTagAttrValue(s, i))
        return ::testing::AssertionFailure() << "an attribute string is shared";
    }
    const int count = bkGetZovaTagSubTagCount(s);
    if (bkGetZovaTagSubTagCount(c) != count)
      return ::testing::AssertionFailure() << "child count of " << bkGetZovaTagName(s) << " differs";
    for (int i = 0; i < count; ++i) {
      ZovaTag* childCopy = bkGetZovaTagSubTag(c, i, 0);
      ZovaTag* sourceChild = bkGetZovaTagSubTag(s, i, 0);
      if (childCopy == nullptr) return ::testing::AssertionFailure() << "null child in the copy";
      if (bkGetZovaTagParentTag(childCopy) != c)
        return ::testing::AssertionFailure() << "a child of the copy names another parent";
      if (bkGetZovaTagParentTag(sourceChild) != s)
        return ::testing::AssertionFailure() << "a child of the source lost its parent";
      pending.emplace_back(childCopy, sourceChild);
    }
  }
  if (visited != sourceTags.size()) return ::testing::AssertionFailure() << "tag counts differ";
  return ::testing::AssertionSuccess();
}

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<order id=\"42\" state=\"open\" note=\"\">\n"
    "  Total\n"
    "  <customer name=\"Ann\" vip=\"yes\">Ann Smith</customer>\n"
    "  <items count=\"3\">\n"
    "    <item sku=\"a1\" qty=\"2\">Widget</item>\n"
    "    <item sku=\"b2\">Gadget<note lang=\"en\" alt=\"fr\">fragile &amp; heavy</note> more</item>\n"
    "    <item/>\n"
    "  </items>\n"
    "  <empty></empty>\n"
    "  <x:y xmlns:x=\"urn:x\" x:attr=\"v\">caf\xc3\xa9</x:y>\n"
    "  12 EUR\n"
    "</order>\n";

// A hand-built tree: duplicate attribute names, values with spaces and line
// breaks, a leaf, a three-level branch.
ZovaTag* MakeHandBuilt() {
  ZovaTag* root = bkCreateZovaTag("root");
  bkSetZovaTagValue(root, "  root text\n");
  bkAddZovaTagAttr(root, "k", "first");
  bkAddZovaTagAttr(root, "other", "o");
  bkAddZovaTagAttr(root, "k", "second");
  ZovaTag* a = Append(root, "a");
  bkAddZovaTagAttr(a, "dup", "1");
  bkAddZovaTagAttr(a, "dup", "1");
  ZovaTag* b = Append(a, "b");
  bkSetZovaTagValue(b, "a value long enough to live outside any inline buffer of a string");
  Append(b, "c");
  Append(root, "leaf");
  ZovaTag* last = Append(root, "a");  // a name shared with a sibling
  bkSetZovaTagAttr(last, "x", "y");
  return root;
}

// ---- Shape and content ---------------------------------------------------

TEST(Clone, NullHandle) { EXPECT_EQ(bkCloneZovaTag(nullptr), nullptr); }

TEST(Clone, ALeaf) {
  ZovaTag* tag = bkCreateZovaTag("leaf");
  bkSetZovaTagValue(tag, "v");
  ZovaTag* copy = bkCloneZovaTag(tag);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, tag);
  EXPECT_STREQ(bkGetZovaTagName(copy), "leaf");
  EXPECT_STREQ(bkGetZovaTagValue(copy), "v");
  EXPECT_EQ(bkGetZovaTagAttrCount(copy), 0);
  EXPECT_EQ(bkGetZovaTagSubTagCount(copy), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(copy), nullptr);
  bkDeleteZovaTag(tag);
  bkDeleteZovaTag(copy);
}

TEST(Clone, AParsedTreeAtEveryLevel) {
  ZovaTag* source = Parse(kDocument);
  ASSERT_NE(source, nullptr);
  // The parse gave a tree worth copying.
  ASSERT_STREQ(bkGetZovaTagName(source), "order");
  ASSERT_EQ(bkGetZovaTagSubTagCount(source), 4);
  ASSERT_EQ(bkGetZovaTagSubTagCount(bkGetZovaTagSubTag(source, 1, 0)), 3);
  ASSERT_STREQ(bkGetZovaTagAttr(bkGetZovaTagSubTag(source, 0, 0), "name"), "Ann");
  const std::vector<Node> before = Describe(source);
  ZovaTag* copy = bkCloneZovaTag(source);
  EXPECT_TRUE(IsCloneOf(copy, source));
  EXPECT_EQ(Describe(copy), before);
  EXPECT_EQ(Describe(source), before);  // the source is read only
  // The parent of the copy's first child is the copy; of a grandchild, the
  // copy's child.
  ZovaTag* child = bkGetZovaTagSubTag(copy, 1, 0);
  ZovaTag* grandchild = bkGetZovaTagSubTag(child, 1, 0);
  EXPECT_EQ(bkGetZovaTagParentTag(bkGetZovaTagSubTag(copy, 0, 0)), copy);
  EXPECT_EQ(bkGetZovaTagParentTag(grandchild), child);
  EXPECT_EQ(bkGetZovaTagParentTag(bkGetZovaTagSubTag(grandchild, 0, 0)), grandchild);
  // A clone of the clone is equal too.
  ZovaTag* again = bkCloneZovaTag(copy);
  EXPECT_TRUE(IsCloneOf(again, copy));
  EXPECT_EQ(Describe(again), before);
  bkDeleteZovaTag(again);
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(source);
}

// Shapes in which a finished subtree leads back up several levels at once,
// and copies on either side of the size that one slab holds, with strings
// long enough to be stored apart from their tags.
TEST(Clone, ShapesThatReturnSeveralLevels) {
  const auto chain = [](int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i)
      text += "<c" + std::to_string(i % 3) + " k='a value past fifteen bytes'>";
    text += inner;
    for (int i = levels; i-- > 0;) text += "</c" + std::to_string(i % 3) + ">";
    return text;
  };
  const auto siblings = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<s n='" + std::to_string(i) + "'>text past fifteen bytes</s>";
    return text;
  };
  const std::vector<std::string> documents = {
      "<r>" + chain(40, "<leaf/>") + "<after/></r>",
      "<r><a>" + chain(5, "") + "<b/>" + chain(7, "<x/><y/>") + "</a><z>" + chain(3, "") + "</z></r>",
      "<r>" + chain(20, siblings(3)) + chain(20, "") + "</r>",
      "<r>" + siblings(8) + "</r>",   // fits one slab
      "<r>" + siblings(15) + "</r>",  // about one slab
      "<r>" + siblings(40) + chain(30, siblings(2)) + "</r>",
  };
  for (const std::string& document : documents) {
    ZovaTag* source = Parse(document.c_str());
    ASSERT_NE(source, nullptr);
    const std::vector<Node> before = Describe(source);
    ZovaTag* copy = bkCloneZovaTag(source);
    EXPECT_TRUE(IsCloneOf(copy, source)) << document;
    EXPECT_EQ(Describe(copy), before) << document;
    bkDeleteZovaTag(source);
    bkDeleteZovaTag(copy);
  }
}

TEST(Clone, AHandBuiltTreeWithDuplicateAttributeNames) {
  ZovaTag* source = MakeHandBuilt();
  ZovaTag* copy = bkCloneZovaTag(source);
  EXPECT_TRUE(IsCloneOf(copy, source));
  EXPECT_EQ(AttrsOf(copy), (Entries{{"k", "first"}, {"other", "o"}, {"k", "second"}}));
  EXPECT_STREQ(bkGetZovaTagAttr(copy, "k"), "first");
  EXPECT_EQ(AttrsOf(bkGetZovaTagSubTag(copy, 0, 0)), (Entries{{"dup", "1"}, {"dup", "1"}}));
  // Changing the copy's list leaves the source's alone.
  EXPECT_EQ(bkDelZovaTagAttr(copy, "k"), 1);
  EXPECT_STREQ(bkGetZovaTagAttr(copy, "k"), "second");
  EXPECT_STREQ(bkGetZovaTagAttr(source, "k"), "first");
  EXPECT_EQ(AttrsOf(source), (Entries{{"k", "first"}, {"other", "o"}, {"k", "second"}}));
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(source);
}

TEST(Clone, AHeldTagGivesARootAndStaysInItsHolder) {
  ZovaTag* tree = MakeHandBuilt();
  ZovaTag* a = bkGetZovaTagSubTag(tree, 0, 0);
  ZovaTag* b = bkGetZovaTagSubTag(a, 0, 0);
  const std::vector<Node> before = Describe(tree);
  for (ZovaTag* held : {a, b}) {
    ZovaTag* holder = bkGetZovaTagParentTag(held);
    const int count = bkGetZovaTagSubTagCount(holder);
    ZovaTag* copy = bkCloneZovaTag(held);
    EXPECT_TRUE(IsCloneOf(copy, held));
    EXPECT_EQ(bkGetZovaTagParentTag(copy), nullptr);
    EXPECT_EQ(bkGetZovaTagParentTag(held), holder);
    EXPECT_EQ(bkGetZovaTagSubTagCount(holder), count);
    EXPECT_EQ(bkGetZovaTagSubTag(holder, 0, 0), held);
    // Nothing of the copy points above it into the source tree.
    for (ZovaTag* tag : TagsOf(copy)) {
      for (ZovaTag* up = tag; up != nullptr; up = bkGetZovaTagParentTag(up)) {
        EXPECT_EQ(TagsOf(tree).count(up), 0u);
      }
    }
    bkDeleteZovaTag(copy);
  }
  EXPECT_EQ(Describe(tree), before);
  bkDeleteZovaTag(tree);
}

// ---- Independence ----------------------------------------------------------

TEST(Clone, EditingTheCopyLeavesTheSource) {
  ZovaTag* source = Parse(kDocument);
  const std::vector<Node> before = Describe(source);
  const std::unordered_set<ZovaTag*> sourceTags = TagsOf(source);
  const char* sourceValue = bkGetZovaTagValue(source);
  const char* sourceAttr = bkGetZovaTagAttrValue(source, 0);
  ZovaTag* copy = bkCloneZovaTag(source);
  bkSetZovaTagValue(copy, "changed");
  bkSetZovaTagAttr(copy, "id", "43");
  bkAddZovaTagAttr(copy, "id", "44");
  bkRemoveZovaTagAttr(copy, 1);
  ZovaTag* items = bkGetZovaTagSubTag(copy, 1, 0);
  bkSetZovaTagValue(bkGetZovaTagSubTag(items, 0, 0), "changed too");
  bkClearZovaTagAttr(bkGetZovaTagSubTag(items, 1, 0));
  EXPECT_EQ(bkDelZovaTagSubTag(items, bkGetZovaTagSubTag(items, 2, 0)), 1);
  bkAddZovaTagSubTag(items, 0, bkCreateZovaTag("new"));
  bkClearZovaTagSubTag(bkGetZovaTagSubTag(items, 2, 0));
  bkDeleteZovaTag(bkGetZovaTagSubTag(copy, 0, 1));
  EXPECT_EQ(Describe(source), before);
  EXPECT_EQ(TagsOf(source), sourceTags);
  EXPECT_EQ(bkGetZovaTagValue(source), sourceValue);  // borrowed pointers stay valid
  EXPECT_EQ(bkGetZovaTagAttrValue(source, 0), sourceAttr);
  EXPECT_STREQ(sourceAttr, "42");
  bkClearZovaTagSubTag(copy);
  EXPECT_EQ(Describe(source), before);
  bkDeleteZovaTag(copy);
  EXPECT_EQ(Describe(source), before);  // deleting the copy frees nothing of the source
  bkDeleteZovaTag(source);
}

TEST(Clone, EditingOrDeletingTheSourceLeavesTheCopy) {
  ZovaTag* source = Parse(kDocument);
  ZovaTag* copy = bkCloneZovaTag(source);
  const std::vector<Node> before = Describe(copy);
  const std::unordered_set<ZovaTag*> copyTags = TagsOf(copy);
  bkSetZovaTagValue(source, "changed");
  bkSetZovaTagAttr(source, "id", "0");
  ZovaTag* items = bkGetZovaTagSubTag(source, 1, 0);
  bkDelZovaTagAttr(bkGetZovaTagSubTag(items, 0, 0), "sku");
  bkClearZovaTagSubTag(bkGetZovaTagSubTag(items, 1, 0));
  bkAddZovaTagSubTag(source, 0, bkCreateZovaTag("new"));
  EXPECT_EQ(Describe(copy), before);
  EXPECT_EQ(TagsOf(copy), copyTags);
  // With the source gone, the copy is fully usable.
  bkDeleteZovaTag(source);
  EXPECT_EQ(Describe(copy), before);
  EXPECT_EQ(TagsOf(copy), copyTags);
  ZovaTag* copyItems = bkGetZovaTagSubTag(copy, 1, 0);
  EXPECT_EQ(bkSetZovaTagAttr(copyItems, "count", "2"), 1);
  EXPECT_EQ(bkDelZovaTagSubTag(copyItems, bkGetZovaTagSubTag(copyItems, 0, 0)), 1);
  ZovaTag* again = bkCloneZovaTag(copy);
  EXPECT_TRUE(IsCloneOf(again, copy));
  bkDeleteZovaTag(again);
  bkDeleteZovaTag(copy);
}

TEST(Clone, MovingAChildOfTheCopyTakesItOutOfTheCopy) {
  ZovaTag* source = MakeHandBuilt();
  const std::vector<Node> before = Describe(source);
  ZovaTag* copy = bkCloneZovaTag(source);
  ZovaTag* other = bkCreateZovaTag("other");
  ZovaTag* child = bkGetZovaTagSubTag(copy, 0, 0);
  ZovaTag* next = bkGetZovaTagSubTag(copy, 1, 0);
  const int count = bkGetZovaTagSubTagCount(copy);
  EXPECT_EQ(bkAddZovaTagSubTag(other, 0, child), child);
  EXPECT_EQ(bkGetZovaTagParentTag(child), other);
  EXPECT_EQ(bkGetZovaTagSubTagCount(copy), count - 1);
  EXPECT_EQ(bkGetZovaTagSubTag(copy, 0, 0), next);
  EXPECT_EQ(bkGetZovaTagSubTagCount(bkGetZovaTagSubTag(source, 0, 0)), 1);  // the source's is still there
  EXPECT_EQ(Describe(source), before);
  // The moved subtree went whole.
  ZovaTag* moved = bkCloneZovaTag(child);
  EXPECT_TRUE(IsCloneOf(moved, bkGetZovaTagSubTag(source, 0, 0)));
  bkDeleteZovaTag(moved);
  bkDeleteZovaTag(copy);
  EXPECT_STREQ(bkGetZovaTagName(bkGetZovaTagSubTag(child, 0, 0)), "b");  // lives on under `other`
  bkDeleteZovaTag(other);
  bkDeleteZovaTag(source);
}

TEST(Clone, TwoClonesShareNoRecord) {
  ZovaTag* source = Parse(kDocument);
  ZovaTag* first = bkCloneZovaTag(source);
  ZovaTag* second = bkCloneZovaTag(source);
  ASSERT_NE(first, second);
  EXPECT_TRUE(IsCloneOf(first, source));
  EXPECT_TRUE(IsCloneOf(second, source));
  EXPECT_TRUE(IsCloneOf(second, first));
  const std::unordered_set<ZovaTag*> tags[] = {TagsOf(source), TagsOf(first), TagsOf(second)};
  const std::unordered_set<const char*> strings[] = {StringsOf(source), StringsOf(first), StringsOf(second)};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      for (ZovaTag* tag : tags[i]) EXPECT_EQ(tags[j].count(tag), 0u) << i << " " << j;
      for (const char* text : strings[i]) EXPECT_EQ(strings[j].count(text), 0u) << i << " " << j;
    }
  }
  // Freed in any order, each once.
  bkDeleteZovaTag(first);
  EXPECT_TRUE(IsCloneOf(second, source));
  bkDeleteZovaTag(source);
  bkDeleteZovaTag(second);
}

// ---- A million levels, a million children ------------------------------------
// Cloning must not recurse once per level; the test's timeout is the only
// bound on time (generous: it catches quadratic work, not slowness).

constexpr int kMillion = 1000000;

// A chain of `depth` tags whose values are their depths "0", "1", ...
ZovaTag* MakeChain(int depth) {
  ZovaTag* root = bkCreateZovaTag("level");
  bkSetZovaTagValue(root, "0");
  ZovaTag* tip = root;
  for (int i = 1; i < depth; ++i) {
    ZovaTag* child = bkCreateZovaTag("level");
    bkSetZovaTagValue(child, std::to_string(i).c_str());
    tip = bkAddZovaTagSubTag(tip, 0, child);
  }
  return root;
}

// Checks that `copy` is a chain like `source`, level by level, with the
// values in depth-first order and every parent inside the copy.
void ExpectSameChain(ZovaTag* copy, ZovaTag* source, int depth, int firstValue) {
  ZovaTag* c = copy;
  ZovaTag* s = source;
  ZovaTag* above = nullptr;
  for (int i = 0; i < depth; ++i) {
    ASSERT_NE(c, nullptr) << i;
    ASSERT_NE(c, s) << i;
    ASSERT_EQ(bkGetZovaTagParentTag(c), above) << i;
    ASSERT_EQ(std::string(bkGetZovaTagValue(c)), std::to_string(firstValue + i)) << i;
    ASSERT_STREQ(bkGetZovaTagValue(s), bkGetZovaTagValue(c)) << i;
    const int count = i + 1 < depth ? 1 : 0;
    ASSERT_EQ(bkGetZovaTagSubTagCount(c), count) << i;
    above = c;
    c = bkGetZovaTagSubTag(c, 0, 0);
    s = bkGetZovaTagSubTag(s, 0, 0);
  }
}

TEST(CloneCost, AMillionLevelChain) {
  ZovaTag* source = MakeChain(kMillion);
  ZovaTag* copy = bkCloneZovaTag(source);
  ASSERT_NE(copy, nullptr);
  ExpectSameChain(copy, source, kMillion, 0);
  bkDeleteZovaTag(source);
  bkDeleteZovaTag(copy);
}

TEST(CloneCost, AMillionLevelChainOnAThread) {
  ZovaTag* source = MakeChain(kMillion);
  // The lower half, cloned from a held tag in the middle.
  ZovaTag* middle = source;
  for (int i = 0; i < kMillion / 2; ++i) middle = bkGetZovaTagSubTag(middle, 0, 0);
  ZovaTag* copy = nullptr;
  ZovaTag* half = nullptr;
  std::thread worker([&] {
    copy = bkCloneZovaTag(source);
    half = bkCloneZovaTag(middle);
  });
  worker.join();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(half, nullptr);
  ExpectSameChain(copy, source, kMillion, 0);
  ExpectSameChain(half, middle, kMillion / 2, kMillion / 2);
  EXPECT_NE(bkGetZovaTagParentTag(middle), nullptr);  // still held
  std::thread deleter([&] {
    bkDeleteZovaTag(half);
    bkDeleteZovaTag(copy);
  });
  deleter.join();
  bkDeleteZovaTag(source);
}

// A tag with `width` children whose values are "0", "1", ...; every tenth
// child has a child of its own, so the copy has to go down and back up.
ZovaTag* MakeWide(int width) {
  ZovaTag* root = bkCreateZovaTag("wide");
  for (int i = 0; i < width; ++i) {
    ZovaTag* child = bkCreateZovaTag("c");
    bkSetZovaTagValue(child, std::to_string(i).c_str());
    if (i % 10 == 0) Append(child, "g");
    bkAddZovaTagSubTag(root, -1, child);
  }
  return root;
}

void ExpectSameWide(ZovaTag* copy, ZovaTag* source, int width) {
  ASSERT_EQ(bkGetZovaTagParentTag(copy), nullptr);
  ASSERT_EQ(bkGetZovaTagSubTagCount(copy), width);
  for (int i = 0; i < width; ++i) {
    ZovaTag* c = bkGetZovaTagSubTag(copy, i, 0);
    ZovaTag* s = bkGetZovaTagSubTag(source, i, 0);
    ASSERT_NE(c, s) << i;
    ASSERT_EQ(bkGetZovaTagParentTag(c), copy) << i;
    ASSERT_EQ(std::string(bkGetZovaTagValue(c)), std::to_string(i)) << i;
    const int count = i % 10 == 0 ? 1 : 0;
    ASSERT_EQ(bkGetZovaTagSubTagCount(c), count) << i;
    if (count == 1) {
      ZovaTag* g = bkGetZovaTagSubTag(c, 0, 0);
      ASSERT_NE(g, bkGetZovaTagSubTag(s, 0, 0)) << i;
      ASSERT_EQ(bkGetZovaTagParentTag(g), c) << i;
    }
  }
}

TEST(CloneCost, AMillionChildren) {
  ZovaTag* source = MakeWide(kMillion);
  ZovaTag* copy = bkCloneZovaTag(source);
  ASSERT_NE(copy, nullptr);
  ExpectSameWide(copy, source, kMillion);
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(source);
}

TEST(CloneCost, AMillionChildrenOnAThread) {
  ZovaTag* source = MakeWide(kMillion);
  ZovaTag* copy = nullptr;
  std::thread worker([&] { copy = bkCloneZovaTag(source); });
  worker.join();
  ASSERT_NE(copy, nullptr);
  ExpectSameWide(copy, source, kMillion);
  bkDeleteZovaTag(source);
  bkDeleteZovaTag(copy);
}

}  // namespace
