// Memory running out while a document is parsed. This program refuses the
// n-th allocation (support/fail_at_n.h): the library's own and, in the plain
// Linux build, expat's too. For every n, a parse must either succeed with
// the right tree or fail cleanly: the call returns 0, no exception escapes
// through expat or the interface, the parser takes no more input and frees
// what it had built, and nothing leaks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/documents.h"
#include "support/fail_at_n.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

namespace {

using test_support::Armed;
using test_support::CurrentRun;
using test_support::Feed;
using test_support::ForEachRefusedAllocation;
using test_support::Outline;
using test_support::ParseWhole;
using test_support::ReadFixture;
using test_support::TagPtr;

class ParserMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::ReachesTheLibrary())
      GTEST_SKIP() << "the library's allocations do not reach this program";
  }
};

TEST_F(ParserMemory, TheRefusalReachesTheLibraryAndExpat) {
  test_support::StartRun();
  {
    Armed armed;
    ZovaParser* const parser = bkCreateZovaParser();
    bkParserZovaBuffer(parser, "<a b='1'>text</a>", 17, 1);
    bkDeleteZovaTag(bkGetParserZova(parser, 1));
    bkDeleteZovaParser(parser);
  }
  const test_support::RefusalRun& run = CurrentRun();
  EXPECT_GT(run.seenThroughNew, 0) << "the library's operator new does not reach this program";
  if (test_support::RefusesExpatAllocations()) {
    EXPECT_GT(run.seen, run.seenThroughNew) << "expat's allocations do not reach this program";
  }
}

const char kOrder[] =
    "<order id=\"7\" note=\"\" currency=\"EUR and a long tail of text\">\n"
    "  Total: <item sku=\"A1\" qty=\"2\">pen</item> <item sku=\"B2\">paper, long enough to allocate</item>\n"
    "  <nested><deeper><deepest a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\">text at the bottom</deepest></deeper>"
    "</nested> 12 EUR, a later run that outgrows the inline room\n</order>";

// One whose middle element has more children than a slab takes pointers:
// its list is then a heap block of its own that grows while its siblings
// and its holder wait to be finished. With 1,000 children it last grows to
// room for 1,016 (254, 508, then 1,016), an allocation no other part of
// this parse makes.
constexpr std::size_t kWideChildren = 1000;
constexpr std::size_t kWideListRoom = 1016;

struct Document {
  const char* what;
  std::string text;
};

std::vector<Document> Documents() {
  // A document large enough that tags, attribute arrays and text outgrow
  // their first blocks of storage.
  std::string grown = "<list>";
  for (int i = 0; i < 48; ++i) {
    grown += "<entry";
    for (int a = 0; a < i; ++a) grown += " attribute" + std::to_string(a) + "=\"a longer attribute value\"";
    grown += ">text long enough to need storage of its own " + std::to_string(i) + "</entry>";
  }
  grown += "</list>";
  std::string wide = "<outer><before x=\"1\"/><wide>";
  for (std::size_t i = 0; i < kWideChildren; ++i) wide += "<c/>";
  wide += "</wide><after>text</after></outer>";
  // A middle element that ends with more children than a slab takes
  // pointers: the list made for them at its end is a block of its own,
  // asked for while the element's siblings and holder wait to be finished.
  std::string endsWide = "<outer><before>text</before><wide>";
  for (int i = 0; i < 300; ++i) endsWide += "<c/>";
  endsWide += "</wide><after/></outer>";
  // Wide again, with children that have children of their own.
  std::string wideOfSubtrees = "<outer><wide>";
  for (int i = 0; i < 200; ++i) wideOfSubtrees += "<c><d/></c>";
  wideOfSubtrees += "</wide></outer>";
  // A long run of text in UTF-16: expat converts it piece by piece and
  // keeps calling the character-data handler it found at the run's start,
  // after the library has stopped it too.
  std::string utf16Text = "<r>";
  for (int i = 0; i < 600; ++i) utf16Text += "text ";
  utf16Text += "<e/>";
  for (int i = 0; i < 600; ++i) utf16Text += "more ";
  utf16Text += "</r>";
  // A value of many runs and a list of many children, both past the size
  // (64 KiB) from which their blocks grow in place.
  std::string runs = "<r>";
  for (int i = 0; i < 14000; ++i) runs += "word <b/>";
  runs += "</r>";
  std::string utf16 = "\xFF\xFE";
  for (const char c : utf16Text) {
    utf16 += c;
    utf16 += '\0';
  }
  return {{"order.xml", ReadFixture("order.xml")},
          {"attributes.xml", ReadFixture("attributes.xml")},
          {"whitespace.xml", ReadFixture("whitespace.xml")},
          {"order with runs and attributes", kOrder},
          {"generated", grown},
          {"wide", wide},
          {"ends wide", endsWide},
          {"wide of subtrees", wideOfSubtrees},
          {"long UTF-16 text", utf16},
          {"runs past the size of growing in place", runs}};
}

TEST_F(ParserMemory, EveryFailedAllocationFailsTheParseCleanly) {
  for (const Document& document : Documents()) {
    const std::string& text = document.text;
    ASSERT_FALSE(text.empty()) << document.what;
    const std::string expected = Outline(ParseWhole(text).get());
    const std::string firstHalf = text.substr(0, text.size() / 2);
    const std::string secondHalf = text.substr(text.size() / 2);
    bool refusedTheWideList = false;
    const long refusals = ForEachRefusedAllocation([&] {
      ZovaParser* parser = nullptr;
      int first = 0, second = 0, afterwards = 0;
      ZovaTag* root = nullptr;
      {
        Armed armed;
        parser = bkCreateZovaParser();
        if (parser != nullptr) {
          first = Feed(parser, firstHalf, false);
          second = Feed(parser, secondHalf, true);
          root = bkGetParserZova(parser, 1);
          afterwards = Feed(parser, "<a/>", true);
        }
      }
      TagPtr owned(root);
      const test_support::RefusalRun& run = CurrentRun();
      const std::size_t listBytes = kWideListRoom * sizeof(ZovaTag*);
      if (run.refused > 0 && run.refusedSize >= listBytes && run.refusedSize < listBytes + 64)
        refusedTheWideList = true;
      if (parser == nullptr) {
        EXPECT_EQ(run.refused, 1) << document.what << ": creation failed without a refusal";
        return;
      }
      EXPECT_TRUE(first == 0 || first == 1);
      EXPECT_TRUE(second == 0 || second == 1);
      if (run.refused == 0) {
        EXPECT_EQ(first + second, 2) << document.what;
        EXPECT_EQ(Outline(root), expected) << document.what;
      } else {
        // A refused allocation fails the document: nothing is left out of
        // the tree quietly, and the parser takes no more input.
        EXPECT_TRUE(first == 0 || second == 0) << document.what << ", allocation " << run.failAt;
        EXPECT_EQ(root, nullptr) << document.what << ", allocation " << run.failAt;
        EXPECT_EQ(afterwards, 0) << document.what << ", allocation " << run.failAt;
        // Stopped means stopped: the library allocates nothing more.
        EXPECT_EQ(run.newAfterRefusal, 0) << document.what << ", allocation " << run.failAt;
      }
      bkDeleteZovaParser(parser);
    });
    EXPECT_GT(refusals, 3) << document.what << ": the parse should allocate";
    if (std::string(document.what) == "wide") {
      EXPECT_TRUE(refusedTheWideList) << "the wide list was never refused";
    }
  }
}

TEST_F(ParserMemory, BytesHeldBackFindingNoMemoryFailTheirBuffer) {
  // A long start tag in pieces of 16 bytes: the library holds most pieces
  // back until one could complete the tag, in a block that grows.
  const std::string document = "<r><e v='" + std::string(6000, 'x') + "'/>" + std::string(kOrder) + "</r>";
  const std::string expected = Outline(ParseWhole(document).get());
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < document.size(); at += 16) pieces.push_back(document.substr(at, 16));
  long refusedInPieces = 0;
  const long refusals = ForEachRefusedAllocation([&] {
    ZovaParser* parser = nullptr;
    int accepted = 1;
    ZovaTag* root = nullptr;
    {
      Armed armed;
      parser = bkCreateZovaParser();
      if (parser == nullptr) return;
      for (std::size_t i = 0; accepted == 1 && i < pieces.size(); ++i)
        accepted = Feed(parser, pieces[i], false);
      if (accepted == 1) accepted = bkParserZovaBuffer(parser, "", 0, 1);
      root = bkGetParserZova(parser, 1);
    }
    TagPtr owned(root);
    if (CurrentRun().refused == 0) {
      EXPECT_EQ(accepted, 1);
      EXPECT_EQ(Outline(root), expected);
    } else {
      EXPECT_EQ(accepted, 0) << "allocation " << CurrentRun().failAt;
      EXPECT_EQ(root, nullptr) << "allocation " << CurrentRun().failAt;
      if (CurrentRun().refusedSize >= 256 && CurrentRun().refusedSize <= 1024) ++refusedInPieces;
    }
    bkDeleteZovaParser(parser);
  });
  EXPECT_GT(refusals, 3);
  EXPECT_GT(refusedInPieces, 0) << "no block for the held-back bytes was refused";
}

TEST_F(ParserMemory, DeleteAParserWhoseDocumentIsOpen) {
  const long refusals = ForEachRefusedAllocation([&] {
    ZovaParser* parser = bkCreateZovaParser();
    ASSERT_NE(parser, nullptr);
    {
      Armed armed;
      bkParserZovaBuffer(parser, kOrder, static_cast<int>(sizeof kOrder - 1) - 10, 0);
    }
    bkDeleteZovaParser(parser);  // frees the open tags, whatever was built
  });
  // How many allocations the builder makes is its own affair (tags and
  // strings share slabs); each one that fails must be survived.
  EXPECT_GT(refusals, 0);
}

}  // namespace
