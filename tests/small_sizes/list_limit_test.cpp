// Linked against the library built with lists that stop at 6 entries, where
// the real library stops at the largest int: a list that would grow past its
// limit is refused like exhausted memory, by every path that grows one, and
// is left as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

namespace {

using test_support::Feed;
using test_support::NewParser;
using test_support::Outline;
using test_support::ParserPtr;
using test_support::ParseWhole;
using test_support::TagPtr;

constexpr int kLimit = 6;

TEST(ListLimit, SubTagListStopsAtItsLimit) {
  TagPtr parent(bkCreateZovaTag("parent"));
  for (int i = 0; i < kLimit; ++i)
    ASSERT_NE(bkAddZovaTagSubTag(parent.get(), -1, bkCreateZovaTag("c")), nullptr) << i;

  // A root refused by the full list stays the caller's.
  TagPtr extra(bkCreateZovaTag("extra"));
  EXPECT_EQ(bkAddZovaTagSubTag(parent.get(), 0, extra.get()), nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(extra.get()), nullptr);
  // A child of another tag refused by it stays where it was.
  TagPtr other(bkCreateZovaTag("other"));
  ZovaTag* const held = bkAddZovaTagSubTag(other.get(), -1, bkCreateZovaTag("held"));
  EXPECT_EQ(bkAddZovaTagSubTag(parent.get(), -1, held), nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(held), other.get());
  EXPECT_EQ(bkGetZovaTagSubTagCount(other.get()), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(parent.get()), kLimit);

  // Below the limit again, the list grows again; a clone of a full list is
  // whole.
  TagPtr detached(bkGetZovaTagSubTag(parent.get(), 0, 1));
  EXPECT_NE(bkAddZovaTagSubTag(parent.get(), -1, extra.release()), nullptr);
  TagPtr copy(bkCloneZovaTag(parent.get()));
  EXPECT_EQ(Outline(copy.get()), Outline(parent.get()));
}

TEST(ListLimit, AttributeListStopsAtItsLimit) {
  TagPtr tag(bkCreateZovaTag("t"));
  for (int i = 0; i < kLimit; ++i) {
    const std::string name = "a" + std::to_string(i);
    ASSERT_EQ(i % 2 == 0 ? bkAddZovaTagAttr(tag.get(), name.c_str(), "v")
                         : bkSetZovaTagAttr(tag.get(), name.c_str(), "v"),
              1);
  }
  const char* const borrowed = bkGetZovaTagAttrValue(tag.get(), 0);
  EXPECT_EQ(bkAddZovaTagAttr(tag.get(), "more", "v"), 0);
  EXPECT_EQ(bkSetZovaTagAttr(tag.get(), "more", "v"), 0);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag.get()), kLimit);
  EXPECT_EQ(bkGetZovaTagAttrValue(tag.get(), 0), borrowed) << "a refused call moves nothing";
  // Changing an entry in place needs no room.
  EXPECT_EQ(bkSetZovaTagAttr(tag.get(), "a0", "changed"), 1);
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag.get(), 1, "renamed", "w"), 1);
  TagPtr copy(bkCloneZovaTag(tag.get()));
  EXPECT_EQ(Outline(copy.get()), Outline(tag.get()));
}

std::string Element(int children, int attributes) {
  std::string document = "<r";
  for (int i = 0; i < attributes; ++i) document += " a" + std::to_string(i) + "='v'";
  document += ">";
  for (int i = 0; i < children; ++i) document += "<c/>";
  return document + "</r>";
}

TEST(ListLimit, ParsedListsPastTheLimitFailTheDocument) {
  TagPtr full = ParseWhole(Element(kLimit, kLimit));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(full.get()), kLimit);
  EXPECT_EQ(bkGetZovaTagAttrCount(full.get()), kLimit);

  // A full list below the root, beside finished siblings and inside an open
  // holder, is whole too.
  const std::string nestedFull = "<o><p/>" + Element(kLimit, 0) + "<q/></o>";
  TagPtr nested = ParseWhole(nestedFull);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(bkGetZovaTagSubTag(nested.get(), 1, 0)), kLimit);

  for (const std::string& document :
       {Element(kLimit + 1, 0), Element(0, kLimit + 1), "<o><p/>" + Element(kLimit + 1, 0) + "<q/></o>"}) {
    ParserPtr parser = NewParser();
    EXPECT_EQ(Feed(parser.get(), document, true), 0) << document;
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << document;
    EXPECT_EQ(Feed(parser.get(), "", true), 0) << document;
  }
}

TEST(ListLimit, AParsedChildPastTheLimitIsRefusedWhenItStarts) {
  // Before its subtree is built or its holder ends: a holder that is never
  // closed still fails at the start tag that passes its limit.
  std::string document = "<r>";
  for (int i = 0; i < kLimit; ++i) document += "<c/>";
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), document + "<c>", false), 0);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
}

}  // namespace
