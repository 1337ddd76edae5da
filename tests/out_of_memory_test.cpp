// Exhausted memory while trees are made, edited and copied. This program
// refuses the n-th allocation of the library (support/fail_at_n.h); parsing
// under refused allocations is tested in parser_memory_test.cpp. For n = 1,
// 2, 3, ... until a run needs no more than n - 1 allocations, each scenario
// must see every export either succeed or return its failure value, leave
// every record valid, freeable and within the tree rules, leave a refused
// change without effect, and leak nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bkZova.h"
#include "support/fail_at_n.h"
#include "support/tag_ptr.h"
#include "support/tree_rules.h"
#include "support/tree_walk.h"

namespace {

using test_support::Armed;
using test_support::CurrentRun;
using test_support::ForEachRefusedAllocation;
using test_support::KeepsTreeRules;
using test_support::Outline;
using test_support::TagPtr;

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::ReachesTheLibrary())
      GTEST_SKIP() << "the library's allocations do not reach this program";
  }
};

TEST_F(OutOfMemory, TheLibraryAllocatesThroughThisProgram) {
  test_support::StartRun();
  {
    Armed armed;
    TagPtr tag(bkCreateZovaTag("a name longer than any string kept inline"));
  }
  EXPECT_GE(CurrentRun().seen, 1)
      << "the replacement does not reach the library; every other test would be vacuous";
}

const char kDocument[] =
    "<order id=\"7\" note=\"\" currency=\"EUR and a long tail of text\">\n"
    "  Total: <item sku=\"A1\" qty=\"2\">pen</item> <item sku=\"B2\">paper, long enough to allocate</item>\n"
    "  <nested><deeper><deepest a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\">text at the bottom</deepest></deeper>"
    "</nested> 12 EUR, a later run that outgrows the inline room\n</order>";

TagPtr ParsedTree() {
  ZovaParser* parser = bkCreateZovaParser();
  bkParserZovaBuffer(parser, kDocument, static_cast<int>(sizeof kDocument - 1), 1);
  TagPtr root(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  return root;
}

TEST_F(OutOfMemory, CloneATree) {
  TagPtr source = ParsedTree();
  ASSERT_NE(source, nullptr);
  // A held subtree too: its copy must come out as a root.
  ZovaTag* nested = bkGetZovaTagSubTag(source.get(), 2, 0);
  ASSERT_NE(nested, nullptr);
  // And a tree that a copy spreads over several slabs, with a value too long
  // for any slab.
  std::string text = "<many>";
  for (int i = 0; i < 60; ++i)
    text += "<part n=\"" + std::to_string(i) + "\">a value past fifteen bytes</part>";
  text += "<long>" + std::string(5000, 'v') + "</long></many>";
  ZovaParser* parser = bkCreateZovaParser();
  ASSERT_EQ(bkParserZovaBuffer(parser, text.data(), static_cast<int>(text.size()), 1), 1);
  TagPtr large(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  const std::string before = Outline(source.get());
  for (ZovaTag* tag : {source.get(), nested, large.get()}) {
    const std::string expected = Outline(tag);
    const long refusals = ForEachRefusedAllocation([&] {
      ZovaTag* copy;
      {
        Armed armed;
        copy = bkCloneZovaTag(tag);
      }
      TagPtr owned(copy);
      if (CurrentRun().refused > 0) {
        EXPECT_EQ(copy, nullptr) << "allocation " << CurrentRun().failAt;
      } else {
        EXPECT_TRUE(KeepsTreeRules(copy, true));
        EXPECT_EQ(Outline(copy), expected);
      }
      EXPECT_EQ(Outline(source.get()), before);
    });
    // A copy that fits one slab takes exactly one; the large one needs
    // several slabs and a block of its own.
    EXPECT_GE(refusals, tag == large.get() ? 3 : 1);
  }
  EXPECT_TRUE(KeepsTreeRules(source.get(), true));
  EXPECT_EQ(bkGetZovaTagParentTag(nested), source.get());
}

TEST_F(OutOfMemory, CloneOfALeafTakesOneSlabOfItsSize) {
  // The copy measures its slab from the room that each of its long strings
  // takes there; had it measured one short, a string would need a second
  // slab. Lengths around each 8-byte step of a string's block.
  for (std::size_t length : {15, 16, 17, 22, 23, 24, 25, 31, 32, 33, 47, 48, 49, 120}) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    const std::string text =
        "<" + name + " " + name + "='" + name + "' b='" + name + "'>" + name + "</" + name + ">";
    ZovaParser* parser = bkCreateZovaParser();
    ASSERT_EQ(bkParserZovaBuffer(parser, text.data(), static_cast<int>(text.size()), 1), 1);
    TagPtr leaf(bkGetParserZova(parser, 1));
    bkDeleteZovaParser(parser);
    const std::string expected = Outline(leaf.get());
    const long refusals = ForEachRefusedAllocation([&] {
      ZovaTag* copy;
      {
        Armed armed;
        copy = bkCloneZovaTag(leaf.get());
      }
      TagPtr owned(copy);
      if (CurrentRun().refused == 0) {
        EXPECT_EQ(Outline(copy), expected);
      }
    });
    EXPECT_EQ(refusals, 1) << length;
  }
}

TEST_F(OutOfMemory, CreateATag) {
  const char* const name = "a tag name that is longer than any inline string";
  const long refusals = ForEachRefusedAllocation([&] {
    ZovaTag* tag;
    {
      Armed armed;
      tag = bkCreateZovaTag(name);
    }
    TagPtr owned(tag);
    if (CurrentRun().refused > 0) {
      EXPECT_EQ(tag, nullptr);
    } else {
      ASSERT_NE(tag, nullptr);
      EXPECT_STREQ(bkGetZovaTagName(tag), name);
    }
  });
  EXPECT_GE(refusals, 1);  // the record, with its long name in the same block
}

// A tree with `count` children under `holder`, made while disarmed.
TagPtr TagWithChildren(const char* name, int count) {
  TagPtr tag(bkCreateZovaTag(name));
  for (int i = 0; i < count; ++i) bkAddZovaTagSubTag(tag.get(), i, bkCreateZovaTag("child"));
  return tag;
}

TEST_F(OutOfMemory, AddSubTagMovingAChild) {
  // Lists of every length up to 9 are tried, so that the add falls on the
  // growth of the target's list whatever the growth policy.
  long refusals = 0;
  for (int existing = 0; existing <= 9; ++existing) {
    refusals += ForEachRefusedAllocation([&] {
      TagPtr former = TagWithChildren("former", 3);
      TagPtr target = TagWithChildren("target", existing);
      ZovaTag* moving = bkGetZovaTagSubTag(former.get(), 1, 0);
      bkSetZovaTagValue(moving, "the moving child");
      const std::string formerBefore = Outline(former.get());
      const std::string targetBefore = Outline(target.get());
      ZovaTag* result;
      {
        Armed armed;
        result = bkAddZovaTagSubTag(target.get(), 0, moving);
      }
      if (CurrentRun().refused > 0) {
        // Refused: the child stays with its former holder, in its place.
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(bkGetZovaTagParentTag(moving), former.get());
        EXPECT_EQ(bkGetZovaTagSubTag(former.get(), 1, 0), moving);
        EXPECT_EQ(Outline(former.get()), formerBefore);
        EXPECT_EQ(Outline(target.get()), targetBefore);
      } else {
        EXPECT_EQ(result, moving);
        EXPECT_EQ(bkGetZovaTagParentTag(moving), target.get());
        EXPECT_EQ(bkGetZovaTagSubTag(target.get(), 0, 0), moving);
        EXPECT_EQ(bkGetZovaTagSubTagCount(former.get()), 2);
        EXPECT_EQ(bkGetZovaTagSubTagCount(target.get()), existing + 1);
      }
      EXPECT_TRUE(KeepsTreeRules(former.get(), false));
      EXPECT_TRUE(KeepsTreeRules(target.get(), false));
    });
  }
  EXPECT_GT(refusals, 0);
}

TEST_F(OutOfMemory, AddSubTagFreshChild) {
  long refusals = 0;
  for (int existing = 0; existing <= 9; ++existing) {
    refusals += ForEachRefusedAllocation([&] {
      TagPtr target = TagWithChildren("target", existing);
      TagPtr child(bkCreateZovaTag("fresh"));
      const std::string before = Outline(target.get());
      ZovaTag* result;
      {
        Armed armed;
        result = bkAddZovaTagSubTag(target.get(), existing / 2, child.get());
      }
      if (result == nullptr) {
        EXPECT_GT(CurrentRun().refused, 0);
        EXPECT_EQ(bkGetZovaTagParentTag(child.get()), nullptr);  // still the caller's
        EXPECT_EQ(Outline(target.get()), before);
      } else {
        EXPECT_EQ(result, child.release());
        EXPECT_EQ(bkGetZovaTagSubTag(target.get(), existing / 2, 0), result);
      }
      EXPECT_TRUE(KeepsTreeRules(target.get(), false));
    });
  }
  EXPECT_GT(refusals, 0);
}

TEST_F(OutOfMemory, AddSubTagWhereAListStartsToGrowInPlace) {
  // A list of 8,192 children is the first whose block comes from the heap's
  // malloc and grows by realloc (64 KiB); growing to it moves the children
  // from a block of the other kind, growing past it keeps the block. A
  // refused growth leaves the list as it was either way.
  if (!test_support::RefusesExpatAllocations())
    GTEST_SKIP() << "malloc is the sanitizer's: its blocks are neither refused nor counted here";
  long refusals = 0;
  for (int existing : {4096, 8192}) {
    TagPtr target = TagWithChildren("target", existing);
    TagPtr child(bkCreateZovaTag("fresh"));
    refusals += ForEachRefusedAllocation([&] {
      ZovaTag* result;
      {
        Armed armed;
        result = bkAddZovaTagSubTag(target.get(), existing, child.get());
      }
      if (result == nullptr) {
        EXPECT_GT(CurrentRun().refused, 0);
        EXPECT_EQ(bkGetZovaTagSubTagCount(target.get()), existing);
      } else {
        EXPECT_EQ(bkGetZovaTagSubTag(target.get(), existing, 0), child.get());
        ASSERT_EQ(bkGetZovaTagSubTag(target.get(), existing, 1), child.get());  // detached for the next run
      }
      for (int i = 0; i < existing; i += 1024)
        EXPECT_STREQ(bkGetZovaTagName(bkGetZovaTagSubTag(target.get(), i, 0)), "child");
    });
    EXPECT_TRUE(KeepsTreeRules(target.get(), false));
  }
  EXPECT_EQ(refusals, 2);
}

// An attribute list of `count` entries with values too long to be kept inline.
// How a tag got its attributes: a parsed tag and its copy keep them in
// their own block with no room to spare, a created tag in a block that grows.
enum class Origin { kCreated, kParsed, kCloned };

TagPtr TagWithAttributes(int count, Origin origin) {
  std::string document = "<t";
  TagPtr tag(bkCreateZovaTag("t"));
  for (int i = 0; i < count; ++i) {
    const std::string name = "attribute-name-" + std::to_string(i) + "-long-enough";
    const char* const value = "an attribute value, long enough to live on the heap";
    bkAddZovaTagAttr(tag.get(), name.c_str(), value);
    document += " " + name + "='" + value + "'";
  }
  if (origin == Origin::kCreated) return tag;
  document += "/>";
  ZovaParser* const parser = bkCreateZovaParser();
  bkParserZovaBuffer(parser, document.data(), static_cast<int>(document.size()), 1);
  TagPtr parsed(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  EXPECT_EQ(Outline(parsed.get()), Outline(tag.get()));
  if (origin == Origin::kParsed) return parsed;
  return TagPtr(bkCloneZovaTag(parsed.get()));
}

// Each change of the list, tried on lists of every length up to 9 so that
// appends meet the growth of the list, made by hand, parsed and cloned. A refused change leaves the list as
// it was; a done one has its full effect.
TEST_F(OutOfMemory, AttributeChanges) {
  const std::string newName = "a-new-attribute-name-of-some-length";
  const std::string newValue = "a new attribute value that is longer than any inline string";
  struct Change {
    const char* what;
    std::function<int(ZovaTag*, int)> apply;   // the tag and its list's length
    std::function<std::string(int)> expected;  // outline after it was done
  };
  const auto outlineAfter = [](std::function<void(ZovaTag*)> edit) {
    return [edit](int count) {
      TagPtr tag = TagWithAttributes(count, Origin::kCreated);
      edit(tag.get());
      return Outline(tag.get());
    };
  };
  const std::vector<Change> changes = {
      {"add", [&](ZovaTag* t, int) { return bkAddZovaTagAttr(t, newName.c_str(), newValue.c_str()); },
       outlineAfter([&](ZovaTag* t) { bkAddZovaTagAttr(t, newName.c_str(), newValue.c_str()); })},
      {"set a new name",
       [&](ZovaTag* t, int) { return bkSetZovaTagAttr(t, newName.c_str(), newValue.c_str()); },
       outlineAfter([&](ZovaTag* t) { bkSetZovaTagAttr(t, newName.c_str(), newValue.c_str()); })},
      {"set an existing name",
       [&](ZovaTag* t, int count) {
         return count == 0 ? bkSetZovaTagAttr(t, newName.c_str(), newValue.c_str())
                           : bkSetZovaTagAttr(t, bkGetZovaTagAttrName(t, count - 1), newValue.c_str());
       },
       outlineAfter([&](ZovaTag* t) {
         const int count = bkGetZovaTagAttrCount(t);
         if (count == 0) {
           bkSetZovaTagAttr(t, newName.c_str(), newValue.c_str());
         } else {
           bkSetZovaTagAttr(t, bkGetZovaTagAttrName(t, count - 1), newValue.c_str());
         }
       })},
      {"rename",
       [&](ZovaTag* t, int count) {
         return bkSetZovaTagAttrNameValue(t, count / 2, newName.c_str(), newValue.c_str());
       },
       outlineAfter([&](ZovaTag* t) {
         bkSetZovaTagAttrNameValue(t, bkGetZovaTagAttrCount(t) / 2, newName.c_str(), newValue.c_str());
       })},
  };
  for (const Change& change : changes) {
    long refusals = 0;
    for (int count = 0; count <= 9; ++count) {
      const std::string done = change.expected(count);
      for (const Origin origin : {Origin::kCreated, Origin::kParsed, Origin::kCloned}) {
        refusals += ForEachRefusedAllocation([&] {
          TagPtr tag = TagWithAttributes(count, origin);
          const std::string before = Outline(tag.get());
          int result;
          {
            Armed armed;
            result = change.apply(tag.get(), count);
          }
          if (CurrentRun().refused > 0) {
            EXPECT_EQ(result, 0) << change.what << " on " << count;
            EXPECT_EQ(Outline(tag.get()), before) << change.what << " on " << count;
          } else if (result == 1) {
            EXPECT_EQ(Outline(tag.get()), done) << change.what << " on " << count;
          }
          EXPECT_TRUE(KeepsTreeRules(tag.get(), false));
        });
      }
    }
    EXPECT_GT(refusals, 0) << change.what;
  }
}

TEST_F(OutOfMemory, SetValue) {
  const std::string longer(200, 'v');
  const long refusals = ForEachRefusedAllocation([&] {
    TagPtr tag(bkCreateZovaTag("t"));
    bkSetZovaTagValue(tag.get(), "short");
    int result;
    {
      Armed armed;
      result = bkSetZovaTagValue(tag.get(), longer.c_str());
    }
    if (CurrentRun().refused > 0) {
      EXPECT_EQ(result, 0);
      EXPECT_STREQ(bkGetZovaTagValue(tag.get()), "short");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(bkGetZovaTagValue(tag.get()), longer);
    }
  });
  EXPECT_GT(refusals, 0);
}

}  // namespace
