// Names, values and attribute strings of every length around the point where
// a string stops fitting inside its record, stored, replaced, extended by the
// parser and copied, including values set from inside themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bkZova.h"

namespace {

struct TagDeleter {
  void operator()(ZovaTag* tag) const { bkDeleteZovaTag(tag); }
};
using TagPtr = std::unique_ptr<ZovaTag, TagDeleter>;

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

}  // namespace
