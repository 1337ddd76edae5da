// Linked against the library built to hand expat every buffer in slices of
// 7 bytes. A document fed as a first buffer of `shift` bytes and the rest in
// a second one meets slice boundaries at `shift` + 7k, so over the shifts 0
// to 6 every byte of it starts a slice once: inside a tag, inside a name,
// inside a character reference, inside a multi-byte UTF-8 sequence and
// between the two halves of a UTF-16 surrogate pair. The tree and the
// result must never change.
#include <gtest/gtest.h>

#include <string>

#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

namespace {

using test_support::Feed;
using test_support::NewParser;
using test_support::Outline;
using test_support::ParsePieces;
using test_support::ParserPtr;
using test_support::ReadFixture;
using test_support::TagPtr;

constexpr std::size_t kSlice = 7;

struct Case {
  const char* what;
  std::string document;
  const char* outline;
};

const char kUnicodeOutline[] =
    "caf\\xC3\\xA9 prix=\"\\xE2\\x82\\xAC5\" [\\xC3\\xBCn\\xC3\\xAFcode \\xF0\\x9D\\x84\\x9E clef]\n"
    "  t\\xC3\\xAAte []\n";

std::vector<Case> Cases() {
  return {
      {"tags and attributes", "<record id=\"42\" kind='plain'><item/>value<item n=\"2\"></item></record>",
       "record id=\"42\" kind=\"plain\" [value]\n  item []\n  item n=\"2\" []\n"},
      {"long names", "<anelementnamelongerthanaslice anattributenamelongerthanaslice=\"v\"/>",
       "anelementnamelongerthanaslice anattributenamelongerthanaslice=\"v\" []\n"},
      {"character references", "<t r=\"&#x1D11E;&#233;&amp;\">a&#x1D11E;b&#233;c&lt;&#10;</t>",
       "t r=\"\\xF0\\x9D\\x84\\x9E\\xC3\\xA9&\" [a\\xF0\\x9D\\x84\\x9Eb\\xC3\\xA9c<]\n"},
      {"UTF-8 sequences",
       "<t\xC3\xA9 v=\"\xE2\x82\xAC\xF0\x9D\x84\x9E\">\xC3\xBC\xF0\x9D\x84\x9E</t\xC3\xA9>",
       "t\\xC3\\xA9 v=\"\\xE2\\x82\\xAC\\xF0\\x9D\\x84\\x9E\" [\\xC3\\xBC\\xF0\\x9D\\x84\\x9E]\n"},
      {"UTF-8 fixture", ReadFixture("utf8.xml"), kUnicodeOutline},
      {"UTF-16LE surrogate pair", ReadFixture("utf16le.xml"), kUnicodeOutline},
      {"UTF-16BE surrogate pair", ReadFixture("utf16be.xml"), kUnicodeOutline},
  };
}

TEST(SliceBoundaries, EveryBoundaryGivesTheTreeOfOneBuffer) {
  for (const Case& c : Cases()) {
    ASSERT_GT(c.document.size(), kSlice) << c.what;
    for (std::size_t shift = 0; shift < kSlice; ++shift) {
      TagPtr root = ParsePieces(c.document, {shift});
      ASSERT_EQ(Outline(root.get()), c.outline) << c.what << ", first buffer of " << shift;
    }
  }
}

TEST(SliceBoundaries, OnlyTheLastSliceIsFinal) {
  // Room after the element for several slices of white space: a final flag
  // on an earlier slice would fail the next one.
  const std::string document = "<a>text</a>" + std::string(5 * kSlice, ' ');
  TagPtr whole = ParsePieces(document, {});
  EXPECT_EQ(Outline(whole.get()), "a [text]\n");
  // A non-final buffer of many slices leaves the document open.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a>" + std::string(5 * kSlice, ' '), false), 1);
  ASSERT_EQ(Feed(parser.get(), "</a>", true), 1);
  TagPtr root(bkGetParserZova(parser.get(), 1));
  EXPECT_EQ(Outline(root.get()), "a []\n");
}

TEST(SliceBoundaries, AnErrorInAnEarlySliceFailsTheWholeBuffer) {
  // The error sits in the second slice; valid content follows for many more.
  std::string document = "<a><b>x</c>";
  for (int i = 0; i < 20; ++i) document += "<item n=\"" + std::to_string(i) + "\">text</item>";
  document += "</a>";
  for (bool final : {false, true}) {
    ParserPtr parser = NewParser();
    EXPECT_EQ(Feed(parser.get(), document, final), 0);
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
    EXPECT_EQ(Feed(parser.get(), "", true), 0) << "the parser is spent";
  }
  // A borrowed root is freed by a buffer whose later slice fails.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a>finished</a>", false), 1);
  ASSERT_NE(bkGetParserZova(parser.get(), 0), nullptr);
  EXPECT_EQ(Feed(parser.get(), std::string(3 * kSlice, ' ') + "<second/>", false), 0);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
}

}  // namespace
