// Names, values and attribute strings of every length around the point where
// a string stops fitting inside its record, stored, replaced, extended by the
// parser and copied, including values set from inside themselves. A long
// string copied from a known text gets a block of its length rounded up to
// whole 8-byte units and stores no capacity: the lengths here cross each of
// those steps, and in the sanitizer builds a write past the rounded room of
// a block cut from a document's slabs is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bkZova.h"
#include "support/tag_ptr.h"

namespace {

using test_support::TagPtr;

// Distinct bytes at every position, so a shifted or truncated copy shows.
std::string Text(std::size_t length, char first) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(first + i % 23);
  return text;
}

constexpr std::size_t kLongest = 70;

TEST(StringLengths, NamesOfEveryLengthReadBack) {
  for (std::size_t length = 1; length <= kLongest; ++length) {
    const std::string name = Text(length, 'a');
    TagPtr tag(bkCreateZovaTag(name.c_str()));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(bkGetZovaTagName(tag.get()), name) << length;
    TagPtr copy(bkCloneZovaTag(tag.get()));
    EXPECT_EQ(bkGetZovaTagName(copy.get()), name) << length;
  }
}

TEST(StringLengths, ParsedNamesOfEveryLengthReadBack) {
  // Parsed names are stored once per slab and found again by their first
  // 8 bytes, their length and their words: siblings whose names differ only
  // in their last byte, or only in their length, or of which one begins
  // with the whole of the one before, must each read back their own.
  std::string document = "<r>";
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= kLongest; ++length) {
    for (const char last : {'x', 'y', Text(length, 'a').back()}) {
      const std::string name = Text(length - 1, 'a') + last;
      names.push_back(name);
      document += "<" + name + " " + name + "='v'/>";
    }
  }
  document += "</r>";
  ZovaParser* parser = bkCreateZovaParser();
  ASSERT_EQ(bkParserZovaBuffer(parser, document.data(), static_cast<int>(document.size()), 1), 1);
  TagPtr root(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  TagPtr copy(bkCloneZovaTag(root.get()));
  for (ZovaTag* tree : {root.get(), copy.get()}) {
    ASSERT_EQ(bkGetZovaTagSubTagCount(tree), static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      ZovaTag* const tag = bkGetZovaTagSubTag(tree, static_cast<int>(i), 0);
      EXPECT_EQ(bkGetZovaTagName(tag), names[i]);
      EXPECT_EQ(bkGetZovaTagAttrName(tag, 0), names[i]);
      EXPECT_STREQ(bkGetZovaTagAttr(tag, names[i].c_str()), "v");
    }
  }
}

TEST(StringLengths, ValueReplacedByEveryOtherLength) {
  for (std::size_t from = 0; from <= kLongest; from += 1) {
    for (std::size_t to = 0; to <= kLongest; to += 3) {
      TagPtr tag(bkCreateZovaTag("t"));
      const std::string first = Text(from, 'A');
      const std::string second = Text(to, 'k');
      ASSERT_EQ(bkSetZovaTagValue(tag.get(), first.c_str()), 1);
      ASSERT_EQ(bkGetZovaTagValue(tag.get()), first);
      ASSERT_EQ(bkSetZovaTagValue(tag.get(), second.c_str()), 1);
      EXPECT_EQ(bkGetZovaTagValue(tag.get()), second) << from << " then " << to;
    }
  }
}

TEST(StringLengths, ValueSetFromInsideItselfAtEveryOffset) {
  for (std::size_t length = 0; length <= kLongest; ++length) {
    for (std::size_t offset = 0; offset <= length; ++offset) {
      TagPtr tag(bkCreateZovaTag("t"));
      const std::string text = Text(length, 'A');
      ASSERT_EQ(bkSetZovaTagValue(tag.get(), text.c_str()), 1);
      ASSERT_EQ(bkSetZovaTagValue(tag.get(), bkGetZovaTagValue(tag.get()) + offset), 1);
      EXPECT_EQ(bkGetZovaTagValue(tag.get()), text.substr(offset)) << length << " from " << offset;
    }
  }
}

TEST(StringLengths, AttributeNamesAndValuesOfEveryLength) {
  for (std::size_t length = 1; length <= kLongest; ++length) {
    TagPtr tag(bkCreateZovaTag("t"));
    const std::string name = Text(length, 'a');
    const std::string value = Text(kLongest + 1 - length, 'A');
    ASSERT_EQ(bkAddZovaTagAttr(tag.get(), name.c_str(), value.c_str()), 1);
    EXPECT_STREQ(bkGetZovaTagAttr(tag.get(), name.c_str()), value.c_str()) << length;
    // Replacing the value with one of another length, through the by-name
    // and the by-index paths, then copying the list.
    const std::string longer = Text(length + 9, 'f');
    ASSERT_EQ(bkSetZovaTagAttr(tag.get(), name.c_str(), longer.c_str()), 1);
    EXPECT_EQ(bkGetZovaTagAttrValue(tag.get(), 0), longer) << length;
    ASSERT_EQ(bkSetZovaTagAttrNameValue(tag.get(), 0, value.c_str(), name.c_str()), 1);
    TagPtr copy(bkCloneZovaTag(tag.get()));
    EXPECT_EQ(bkGetZovaTagAttrName(copy.get(), 0), value) << length;
    EXPECT_EQ(bkGetZovaTagAttrValue(copy.get(), 0), name) << length;
  }
}

TEST(StringLengths, ParsedTextJoinedFromRunsOfEveryLength) {
  // Two runs around a child join into one value; their lengths straddle the
  // inline limit in every combination.
  for (std::size_t first = 1; first <= 40; ++first) {
    for (std::size_t second = 1; second <= 40; second += 7) {
      const std::string a = Text(first, 'a');
      const std::string b = Text(second, 'A');
      const std::string document = "<r> " + a + " <c/> " + b + " </r>";
      ZovaParser* parser = bkCreateZovaParser();
      ASSERT_EQ(bkParserZovaBuffer(parser, document.data(), static_cast<int>(document.size()), 1), 1);
      TagPtr root(bkGetParserZova(parser, 1));
      bkDeleteZovaParser(parser);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(bkGetZovaTagValue(root.get()), a + b) << first << " and " << second;
    }
  }
}

// Parses a document that must be well formed.
TagPtr Parse(const std::string& document) {
  ZovaParser* parser = bkCreateZovaParser();
  EXPECT_EQ(bkParserZovaBuffer(parser, document.data(), static_cast<int>(document.size()), 1), 1) << document;
  TagPtr root(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  return root;
}

TEST(StringLengths, ParsedTextGrownInPlaceTrimmedAndGrownPastItsRoom) {
  // The first run gets a block of exactly its size. A second run small
  // enough for the rounding slack is appended in place, with white space
  // that is trimmed again when the next child starts; a third run then
  // must leave the block, having both grown and shrunk it first.
  for (std::size_t first = 16; first <= 40; ++first) {
    for (std::size_t second = 1; second <= 9; ++second) {
      for (const char* spaces : {"", " ", "  \n\t    "}) {
        const std::string a = Text(first, 'a');
        const std::string b = Text(second, 'A');
        const std::string c = Text(first / 2, 'k');
        TagPtr root = Parse("<r>" + a + "<c/>" + b + spaces + "<c/>" + c + "<c/>" + b + "</r>");
        ASSERT_NE(root, nullptr);
        const std::string expected = a + b + c + b;
        EXPECT_EQ(bkGetZovaTagValue(root.get()), expected) << first << " and " << second;
        TagPtr copy(bkCloneZovaTag(root.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(bkGetZovaTagValue(copy.get()), expected) << first << " and " << second;
      }
    }
  }
}

TEST(StringLengths, ParsedAndClonedStringsReplacedInPlaceByEveryLength) {
  // Strings cut from a document's slabs, as parsed and as cloned, replaced
  // by every long length up to somewhat more than they hold, then by their
  // first text again: those that fit the rounded room are written where the
  // old bytes were.
  for (std::size_t from = 16; from <= 48; ++from) {
    const std::string name = Text(from, 'a');
    const std::string value = Text(from, 'A');
    const std::string document =
        "<r><" + name + " " + name + "='" + value + "'>" + value + "</" + name + "></r>";
    for (std::size_t to = 16; to <= from + 9; ++to) {
      TagPtr parsed = Parse(document);
      ASSERT_NE(parsed, nullptr);
      TagPtr cloned(bkCloneZovaTag(parsed.get()));
      ASSERT_NE(cloned, nullptr);
      const std::string text = Text(to, 'f');
      for (ZovaTag* root : {parsed.get(), cloned.get()}) {
        ZovaTag* const tag = bkGetZovaTagSubTag(root, 0, 0);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(bkGetZovaTagName(tag), name) << from;
        EXPECT_EQ(bkGetZovaTagAttrName(tag, 0), name) << from;
        for (const std::string& next : {text, value}) {
          ASSERT_EQ(bkSetZovaTagValue(tag, next.c_str()), 1);
          EXPECT_EQ(bkGetZovaTagValue(tag), next) << from << " then " << to;
          ASSERT_EQ(bkSetZovaTagAttr(tag, name.c_str(), next.c_str()), 1);
          EXPECT_EQ(bkGetZovaTagAttr(tag, name.c_str()), next) << from << " then " << to;
        }
      }
    }
  }
}

TEST(StringLengths, ParsedAttributesSwappedForNewStringsAndRemoved) {
  // Entries cut from a document's slabs, replaced by entries of their own
  // and moved along as an earlier one is removed.
  for (std::size_t length = 14; length <= 34; ++length) {
    std::string document = "<r";
    for (char first : {'a', 'b', 'c'}) {
      document +=
          " " + Text(length, first) + "='" + Text(length + 1, static_cast<char>(first - 'a' + 'A')) + "'";
    }
    TagPtr root = Parse(document + "/>");
    ASSERT_NE(root, nullptr);
    const std::string name = Text(length + 2, 'x');
    const std::string value = Text(length + 3, 'X');
    ASSERT_EQ(bkSetZovaTagAttrNameValue(root.get(), 1, name.c_str(), value.c_str()), 1);
    ASSERT_EQ(bkRemoveZovaTagAttr(root.get(), 0), 1);
    ASSERT_EQ(bkGetZovaTagAttrCount(root.get()), 2);
    EXPECT_EQ(bkGetZovaTagAttrName(root.get(), 0), name) << length;
    EXPECT_EQ(bkGetZovaTagAttrValue(root.get(), 0), value) << length;
    EXPECT_EQ(bkGetZovaTagAttrName(root.get(), 1), Text(length, 'c')) << length;
    EXPECT_EQ(bkGetZovaTagAttrValue(root.get(), 1), Text(length + 1, 'C')) << length;
  }
}

TEST(StringLengths, ValueJoinedFromManyRuns) {
  // Every run after the first extends the value: it must grow by doubling
  // from the exactly sized first block, not by a copy per run.
  constexpr int kRuns = 200000;
  std::string document = "<r>" + Text(20, 'a');
  std::string expected = Text(20, 'a');
  for (int i = 0; i < kRuns; ++i) {
    const std::string run = Text(1 + i % 11, static_cast<char>('A' + i % 7));
    document += "<c/>" + run;
    expected += run;
  }
  TagPtr root = Parse(document + "</r>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(bkGetZovaTagValue(root.get()), expected);
  TagPtr copy(bkCloneZovaTag(root.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(bkGetZovaTagValue(copy.get()), expected);
}

}  // namespace
