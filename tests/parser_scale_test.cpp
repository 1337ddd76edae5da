// Large documents: a million children, a million levels of nesting and an
// element with hundreds of thousands of attributes. Each must be built in
// time proportional to its size and without a call stack as deep as the
// tree. The time bound is generous on purpose: it only catches a cost that
// grows with the square of the size (or a hang), not a slow machine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/timer.h"
#include "support/tree_walk.h"

namespace {

using test_support::ParseWhole;
using test_support::TagPtr;
using test_support::Timer;

constexpr auto kBound = std::chrono::seconds(30);

TEST(ParserScale, MillionChildrenOfOneElement) {
  constexpr int kChildren = 1000000;
  std::string document = "<r>";
  for (int i = 0; i < kChildren; ++i) document += "<c>x</c>";
  document += "</r>";

  const Timer timer;
  TagPtr root = ParseWhole(document);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(bkGetZovaTagSubTagCount(root.get()), kChildren);
  ZovaTag* const last = bkGetZovaTagSubTag(root.get(), kChildren - 1, 0);
  EXPECT_EQ(bkGetZovaTagParentTag(last), root.get());
  EXPECT_STREQ(bkGetZovaTagValue(last), "x");
  root.reset();
  EXPECT_LT(timer.Elapsed(), kBound);
}

TEST(ParserScale, MillionLevelsOfNesting) {
  constexpr int kDepth = 1000000;
  std::string document;
  document.reserve(kDepth * 7 + 8);
  for (int i = 0; i < kDepth; ++i) document += "<d>";
  document += "core";
  for (int i = 0; i < kDepth; ++i) document += "</d>";

  const Timer timer;
  TagPtr root = ParseWhole(document);
  ASSERT_NE(root, nullptr);
  ZovaTag* tag = root.get();
  int depth = 1;
  while (bkGetZovaTagSubTagCount(tag) == 1) {
    tag = bkGetZovaTagSubTag(tag, 0, 0);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_STREQ(bkGetZovaTagValue(tag), "core");
  root.reset();
  EXPECT_LT(timer.Elapsed(), kBound);
}

TEST(ParserScale, DeepUnfinishedDocumentIsFreedOnFailure) {
  constexpr int kDepth = 1000000;
  std::string document;
  for (int i = 0; i < kDepth; ++i) document += "<d>";
  const Timer timer;
  EXPECT_EQ(ParseWhole(document), nullptr);
  EXPECT_LT(timer.Elapsed(), kBound);
}

TEST(ParserScale, ElementWithManyAttributes) {
  constexpr int kAttributes = 300000;
  std::string document = "<e";
  for (int i = 0; i < kAttributes; ++i)
    document += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  document += "/>";

  const Timer timer;
  TagPtr root = ParseWhole(document);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(bkGetZovaTagAttrCount(root.get()), kAttributes);
  EXPECT_STREQ(bkGetZovaTagAttrName(root.get(), kAttributes - 1), "a299999");
  EXPECT_STREQ(bkGetZovaTagAttrValue(root.get(), 12345), "12345");
  EXPECT_LT(timer.Elapsed(), kBound);
}

}  // namespace
