// The tag node: creating, naming, values, parents and deleting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "bkZova.h"

namespace {

// Both refusals return null instead of a tag, so there is nothing to delete here. They uphold the
// rule that KeepsTreeRules checks on whole trees: a tag's name is never empty.
TEST(TagNode, CreateRefusesNullAndEmptyNames) {
  EXPECT_EQ(bkCreateZovaTag(nullptr), nullptr);
  EXPECT_EQ(bkCreateZovaTag(""), nullptr);
}

TEST(TagNode, NewTagHasItsNameAndNothingElse) {
  // The names are taken byte for byte: a lone space, markup characters, UTF-8 bytes and a colon
  // all pass, though some of them could not be an element name in XML text.
  for (const char* name : {"order", " ", "a b<&>\"", "\xc3\xa9t\xc3\xa9", "x:y"}) {
    ZovaTag* tag = bkCreateZovaTag(name);
    ASSERT_NE(tag, nullptr) << name;
    EXPECT_STREQ(bkGetZovaTagName(tag), name);
    // An unset value reads as an empty string, not as null, so callers may use it without a check.
    ASSERT_NE(bkGetZovaTagValue(tag), nullptr);
    EXPECT_STREQ(bkGetZovaTagValue(tag), "");
    EXPECT_EQ(bkGetZovaTagParentTag(tag), nullptr);
    EXPECT_EQ(bkGetZovaTagAttrCount(tag), 0);
    EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
    bkDeleteZovaTag(tag);
  }
}

TEST(TagNode, StringsAreCopiedUpToTheFirstZeroByte) {
  char name[] = "ab\0cd";
  ZovaTag* tag = bkCreateZovaTag(name);
  char value[] = "  v\n\0tail";
  EXPECT_EQ(bkSetZovaTagValue(tag, value), 1);
  // The caller's buffers may change right after the call.
  std::memset(name, 'z', 2);
  // Four bytes cover the whole visible value, two spaces, v and the newline. Had the tag kept the
  // pointer, the checks below would read z's.
  std::memset(value, 'z', 4);
  EXPECT_STREQ(bkGetZovaTagName(tag), "ab");
  EXPECT_STREQ(bkGetZovaTagValue(tag), "  v\n");
  bkDeleteZovaTag(tag);
}

TEST(TagNode, SetValue) {
  ZovaTag* tag = bkCreateZovaTag("t");
  // White space at both ends survives here, whereas the values of a parsed tree are trimmed.
  EXPECT_EQ(bkSetZovaTagValue(tag, " \t both ends \r\n"), 1);
  EXPECT_STREQ(bkGetZovaTagValue(tag), " \t both ends \r\n");
  // A null value clears the text and counts as success; it is a null tag that makes the call
  // return 0.
  EXPECT_EQ(bkSetZovaTagValue(tag, nullptr), 1);
  EXPECT_STREQ(bkGetZovaTagValue(tag), "");
  const std::string big(1000000, 'q');
  EXPECT_EQ(bkSetZovaTagValue(tag, big.c_str()), 1);
  EXPECT_EQ(bkGetZovaTagValue(tag), big);
  bkDeleteZovaTag(tag);
}

TEST(TagNode, SetValueFromInsideTheCurrentValue) {
  ZovaTag* tag = bkCreateZovaTag("t");
  bkSetZovaTagValue(tag, "0123456789abcdefghijklmnopqrstuvwxyz");  // longer than any inline buffer
  // The source lies inside the storage being replaced, so the old text must stay readable until it
  // has been copied. Skipping two characters leaves 34 of the 36, starting at '2'.
  EXPECT_EQ(bkSetZovaTagValue(tag, bkGetZovaTagValue(tag) + 2), 1);
  EXPECT_STREQ(bkGetZovaTagValue(tag), "23456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(bkSetZovaTagValue(tag, bkGetZovaTagValue(tag)), 1);
  EXPECT_STREQ(bkGetZovaTagValue(tag), "23456789abcdefghijklmnopqrstuvwxyz");
  // The same overlap with a text short enough for a string class to hold inline, where copying
  // within the same few bytes could garble it: "short" from offset 2 gives "ort".
  bkSetZovaTagValue(tag, "short");
  EXPECT_EQ(bkSetZovaTagValue(tag, bkGetZovaTagValue(tag) + 2), 1);
  EXPECT_STREQ(bkGetZovaTagValue(tag), "ort");
  bkDeleteZovaTag(tag);
}

TEST(TagNode, NamePointerIsStable) {
  ZovaTag* holder = bkCreateZovaTag("holder");
  ZovaTag* other = bkCreateZovaTag("other");
  ZovaTag* tag = bkCreateZovaTag("a-name-long-enough-to-live-on-the-heap");
  const char* name = bkGetZovaTagName(tag);
  const char* value = bkGetZovaTagValue(tag);
  // On plain char pointers EXPECT_EQ compares addresses, not text, so a reallocated copy with the
  // same content would fail. The value's address has to survive every edit except setting the
  // value itself.
  EXPECT_EQ(bkGetZovaTagValue(tag), value);
  bkSetZovaTagAttr(tag, "k", "v");
  bkAddZovaTagSubTag(tag, 0, bkCreateZovaTag("child"));
  EXPECT_EQ(bkGetZovaTagValue(tag), value);
  bkAddZovaTagSubTag(holder, 0, tag);
  // Adding a tag that already has a holder moves it, so from here on `other` owns it and deleting
  // `holder` below does not free it.
  bkAddZovaTagSubTag(other, 0, tag);
  ZovaTag* copy = bkCloneZovaTag(tag);
  EXPECT_EQ(bkGetZovaTagValue(tag), value);
  bkSetZovaTagValue(tag, "changed");
  EXPECT_EQ(bkGetZovaTagName(tag), name);
  EXPECT_STREQ(name, "a-name-long-enough-to-live-on-the-heap");
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(holder);
  bkDeleteZovaTag(other);
}

TEST(TagNode, ParentFollowsTheHolder) {
  ZovaTag* holder = bkCreateZovaTag("holder");
  ZovaTag* tag = bkCreateZovaTag("tag");
  EXPECT_EQ(bkGetZovaTagParentTag(tag), nullptr);
  ASSERT_EQ(bkAddZovaTagSubTag(holder, 0, tag), tag);
  EXPECT_EQ(bkGetZovaTagParentTag(tag), holder);
  // A non-zero last argument detaches the child as it is returned. The caller then owns it, which
  // is why both tags are deleted separately.
  EXPECT_EQ(bkGetZovaTagSubTag(holder, 0, 1), tag);
  EXPECT_EQ(bkGetZovaTagParentTag(tag), nullptr);
  bkDeleteZovaTag(tag);
  bkDeleteZovaTag(holder);
}

TEST(TagNode, DeletingARootFreesItsSubtreeOnly) {
  ZovaTag* keep = bkCreateZovaTag("keep");
  bkSetZovaTagValue(keep, "kept");
  ZovaTag* root = bkCreateZovaTag("root");
  // Adding returns the tag that was added, so each result can serve as the holder for the next
  // level.
  ZovaTag* a = bkAddZovaTagSubTag(root, -1, bkCreateZovaTag("a"));
  ZovaTag* b = bkAddZovaTagSubTag(a, -1, bkCreateZovaTag("b"));
  bkAddZovaTagSubTag(b, -1, bkCreateZovaTag("c"));
  bkSetZovaTagAttr(b, "k", "v");
  bkDeleteZovaTag(root);  // the leak checker reports anything left behind
  bkDeleteZovaTag(nullptr);
  EXPECT_STREQ(bkGetZovaTagValue(keep), "kept");
  bkDeleteZovaTag(keep);
}

TEST(TagNode, DeletingAHeldTagTakesItOutOfItsHolder) {
  ZovaTag* holder = bkCreateZovaTag("holder");
  ZovaTag* first = bkAddZovaTagSubTag(holder, -1, bkCreateZovaTag("first"));
  ZovaTag* second = bkAddZovaTagSubTag(holder, -1, bkCreateZovaTag("second"));
  // The holder must forget the freed child, or deleting the holder would free it again. The count
  // drops from 2 to 1 and `second` moves to index 0.
  bkDeleteZovaTag(first);
  ASSERT_EQ(bkGetZovaTagSubTagCount(holder), 1);
  EXPECT_EQ(bkGetZovaTagSubTag(holder, 0, 0), second);
  bkDeleteZovaTag(holder);
}

// Builds a chain of `depth` tags, root included: a depth of 3 adds two below the root. It extends
// the tip in a loop, so building needs no deep stack either, and the caller owns the returned
// root.
ZovaTag* MakeChain(int depth) {
  ZovaTag* root = bkCreateZovaTag("level");
  ZovaTag* tip = root;
  for (int i = 1; i < depth; ++i) tip = bkAddZovaTagSubTag(tip, 0, bkCreateZovaTag("level"));
  return root;
}

// There is nothing to assert: a deletion that ran out of stack would crash the test program.
TEST(TagNode, DeletesAMillionLevelChainWithoutRecursion) {
  ZovaTag* root = MakeChain(1000000);
  bkDeleteZovaTag(root);
}

TEST(TagNode, DeletesADeepChainOnASmallStack) {
  // A thread's stack is far smaller than the main one; a deletion that
  // recursed once per level would overflow it.
  ZovaTag* root = MakeChain(200000);
  // The pointer is captured by value and the worker does the freeing, so the root must not be
  // touched here afterwards. Joining is required, as destroying a joinable thread ends the
  // program.
  std::thread worker([root] { bkDeleteZovaTag(root); });
  worker.join();
}

TEST(Frame, NullHandlesGiveFailureValuesForEveryExport) {
  // The text is a complete document of four bytes with the final flag set, so the null parser is
  // the one reason to refuse it.
  EXPECT_EQ(bkParserZovaBuffer(nullptr, "<a/>", 4, 1), 0);
  EXPECT_EQ(bkGetParserZova(nullptr, 1), nullptr);
  bkDeleteZovaParser(nullptr);
  bkDeleteZovaTag(nullptr);
  EXPECT_EQ(bkGetZovaTagName(nullptr), nullptr);
  EXPECT_EQ(bkGetZovaTagValue(nullptr), nullptr);
  EXPECT_EQ(bkSetZovaTagValue(nullptr, "v"), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(nullptr), nullptr);
  // A real tag, so that the calls taking a child fail because of the null holder and not because
  // of the child.
  ZovaTag* other = bkCreateZovaTag("other");
  EXPECT_EQ(bkGetZovaTagSubTagCount(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagSubTag(nullptr, 0, 1), nullptr);
  EXPECT_EQ(bkAddZovaTagSubTag(nullptr, 0, other), nullptr);
  EXPECT_EQ(bkDelZovaTagSubTag(nullptr, other), 0);
  EXPECT_EQ(bkClearZovaTagSubTag(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagAttr(nullptr, "a"), nullptr);
  EXPECT_EQ(bkSetZovaTagAttr(nullptr, "a", "b"), 0);
  EXPECT_EQ(bkDelZovaTagAttr(nullptr, "a"), 0);
  EXPECT_EQ(bkClearZovaTagAttr(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagAttrCount(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagAttrName(nullptr, 0), nullptr);
  EXPECT_EQ(bkGetZovaTagAttrValue(nullptr, -1), nullptr);
  EXPECT_EQ(bkSetZovaTagAttrNameValue(nullptr, 0, "a", "b"), 0);
  EXPECT_EQ(bkAddZovaTagAttr(nullptr, "a", "b"), 0);
  EXPECT_EQ(bkRemoveZovaTagAttr(nullptr, 0), 0);
  EXPECT_EQ(bkCloneZovaTag(nullptr), nullptr);
  // The child passed with a null holder is left alone.
  EXPECT_EQ(bkGetZovaTagParentTag(other), nullptr);
  EXPECT_STREQ(bkGetZovaTagName(other), "other");
  bkDeleteZovaTag(other);
}

TEST(Frame, FlagsCountAsSetWhenNonZero) {
  // 2 would expose a comparison with 1, and -1 a test for greater than zero.
  for (int flag : {1, 2, -1}) {
    ZovaTag* holder = bkCreateZovaTag("h");
    ZovaTag* child = bkAddZovaTagSubTag(holder, 0, bkCreateZovaTag("c"));
    EXPECT_EQ(bkGetZovaTagSubTag(holder, 0, flag), child) << flag;
    EXPECT_EQ(bkGetZovaTagSubTagCount(holder), 0) << flag;
    bkDeleteZovaTag(child);
    bkDeleteZovaTag(holder);
  }
}

}  // namespace
