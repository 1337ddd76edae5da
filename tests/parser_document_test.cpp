// What the document builder makes of a document: which tags, which text after
// trimming, which attributes, and UTF-8 whatever the input encoding.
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
using test_support::ReadFixture;
using test_support::TagPtr;

// The first sub-tag of `tag` with that name, or null.
ZovaTag* Child(ZovaTag* tag, const std::string& name) {
  for (int i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) {
    // The final 0 leaves the child in its tree, so the result stays owned by the root and must not
    // be freed on its own.
    ZovaTag* const child = bkGetZovaTagSubTag(tag, i, 0);
    if (name == bkGetZovaTagName(child)) return child;
  }
  return nullptr;
}

// The first buffer ends inside item's text, so the parser has to carry two open elements and an
// unfinished run into the next call. The runs of order, "Total: " and " 12 EUR\n", are trimmed
// separately and joined with nothing between them, which gives "Total:12 EUR".
TEST(ParserDocument, TwoBuffersJoinTextAroundAChild) {
  const std::string first = "<order id=\"7\" note=\"\">\n  Total: <item sku=\"A1\">pen";
  const std::string second = "</item> 12 EUR\n</order>";
  ParserPtr parser = NewParser();
  ASSERT_NE(parser, nullptr);

  ASSERT_EQ(Feed(parser.get(), first, false), 1);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << "order is still open";
  ASSERT_EQ(Feed(parser.get(), second, true), 1);

  // Passing 1 detaches the root, so the TagPtr becomes its owner and the parser has nothing left
  // to hand out.
  TagPtr root(bkGetParserZova(parser.get(), 1));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << "the parser forgets a detached root";
  EXPECT_EQ(Outline(root.get()),
            "order id=\"7\" [Total:12 EUR]\n"
            "  item sku=\"A1\" [pen]\n");
  EXPECT_EQ(bkGetZovaTagParentTag(root.get()), nullptr);
  // An attribute written with an empty value is not stored, so looking it up gives null and not an
  // empty string.
  EXPECT_EQ(bkGetZovaTagAttr(root.get(), "note"), nullptr);
}

// The element field is the name of a fixture element in the first table below, but a whole
// document in the table of later runs.
struct ValueCase {
  const char* element;
  const char* value;
};

// One element of the whitespace fixture per case.
const ValueCase kWhitespaceCases[] = {
    {"indentation", ""},
    {"inner", "two  words"},
    {"joined", "xy"},
    {"tail", "after last child"},
    {"comment", "left  right"},
    {"pi", "left  right"},
    {"cdata", "edge  and  inner"},
    {"cdatarun", "a b c"},
    {"refedge", "text"},
    {"refinner", "a  b"},
    {"nbspref", "\xC2\xA0kept\xC2\xA0"},
    {"nbspliteral", "\xC2\xA0kept\xC2\xA0"},
    {"lines", "first line\n    second line"},
    {"crlf", "one\ntwo\nthree"},
};

TEST(ParserDocument, TextIsTrimmedOncePerRun) {
  TagPtr root = ParseWhole(ReadFixture("whitespace.xml"));
  ASSERT_NE(root, nullptr);
  // A value made only of whitespace comes out as an empty string, not as null.
  EXPECT_STREQ(bkGetZovaTagValue(root.get()), "") << "indentation between children";
  for (const ValueCase& c : kWhitespaceCases) {
    ZovaTag* const tag = Child(root.get(), c.element);
    ASSERT_NE(tag, nullptr) << c.element;
    EXPECT_EQ(std::string(bkGetZovaTagValue(tag)), c.value) << c.element;
  }
  // The text around the child went to joined as "xy"; the child's own text must have stayed with
  // the child.
  ZovaTag* const joined = Child(root.get(), "joined");
  EXPECT_STREQ(bkGetZovaTagValue(Child(joined, "child")), "inside");
  EXPECT_STREQ(bkGetZovaTagValue(Child(Child(root.get(), "tail"), "first")), "a");
}

// Every run after an element's first: each is trimmed on its own and joined
// to what the value holds, however expat hands it over (in pieces around
// references, comments and CDATA, or a byte at a time).
const ValueCase kLaterRunCases[] = {
    {"<r>a<b/>  b  <b/>\n c \n</r>", "abc"},
    {"<r>a<b/>   <b/>\t\r\n<b/>b</r>", "ab"},
    {"<r>a<b/> x  y <!-- c --> z </r>", "ax  y  z"},
    {"<r>a<b/><![CDATA[  in  ]]> <b/>tail</r>", "aintail"},
    {"<r>a<b/>b&#32;<b/>&#10;c&#9;</r>", "abc"},
    {"<r>a<b/>&#32;b&amp;c&#32;&#10;</r>", "ab&c"},
    {"<r>a<b/>b&#xA0;<b/>&#xA0;c</r>",
     "ab\xC2\xA0\xC2\xA0"
     "c"},
    {"<r>first run<b/> and a second, long enough to leave the inline room </r>",
     "first runand a second, long enough to leave the inline room"},
    {"<r>a<b>inner<c/> more </b> c <b/> d</r>", "acd"},
};

// Each document is parsed whole and byte by byte and must give the same value. In pieces, a space
// cannot be judged when it arrives: in " x  y " the inner two stay and the last one goes, which
// depends on what follows.
TEST(ParserDocument, LaterRunsAreTrimmedOnTheirOwn) {
  for (const ValueCase& c : kLaterRunCases) {
    for (const bool bytewise : {false, true}) {
      TagPtr root = bytewise ? test_support::ParseBytewise(c.element) : ParseWhole(c.element);
      ASSERT_NE(root, nullptr) << c.element;
      EXPECT_EQ(std::string(bkGetZovaTagValue(root.get())), c.value)
          << c.element << (bytewise ? " bytewise" : "");
    }
  }
  // The table checks only the root's value; this one checks a nested element, whose later run "
  // more " is trimmed and joined to "inner".
  TagPtr inner = ParseWhole("<r>a<b>inner<c/> more </b></r>");
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(bkGetZovaTagValue(bkGetZovaTagSubTag(inner.get(), 0, 0)), "innermore");

  // Many runs in one element: the value grows past every block size.
  std::string many = "<r>";
  std::string expected;
  // The names w0 to w4999 add up to 20 + 270 + 3600 + 20000 = 23890 bytes, all appended to one
  // value run by run.
  for (int i = 0; i < 5000; ++i) {
    many += " w" + std::to_string(i) + " <b/>";
    expected += "w" + std::to_string(i);
  }
  many += "</r>";
  TagPtr root = ParseWhole(many);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(bkGetZovaTagValue(root.get())), expected);
  EXPECT_EQ(bkGetZovaTagSubTagCount(root.get()), 5000);

  // Runs of every length up to past the short copies, each landing in the
  // room of a grown block, at its end or just past it.
  for (std::size_t length = 1; length <= 40; ++length) {
    // Twenty bytes are already in the value before the first append, and four runs of the same
    // length follow, so the final size goes from 24 bytes at length 1 to 180 at length 40.
    std::string document = "<r>" + std::string(20, 'x');
    std::string value = std::string(20, 'x');
    for (const char letter : {'a', 'b', 'c', 'd'}) {
      document += "<b/>" + std::string(length, letter) + " ";
      value += std::string(length, letter);
    }
    document += "</r>";
    for (const bool bytewise : {false, true}) {
      TagPtr runs = bytewise ? test_support::ParseBytewise(document) : ParseWhole(document);
      ASSERT_NE(runs, nullptr) << length;
      EXPECT_EQ(std::string(bkGetZovaTagValue(runs.get())), value) << length << (bytewise ? " bytewise" : "");
    }
  }
}

// Only empty values are dropped: space=" " holds one blank and stays. The xmlns declarations
// appear as ordinary attributes and p:item keeps its prefix, so names are stored as written. The
// outline shows a newline as \x0A and a tab as \x09.
TEST(ParserDocument, AttributesKeepExpatsOrderAndDropEmptyValues) {
  TagPtr root = ParseWhole(ReadFixture("attributes.xml"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Outline(root.get()),
            "root xmlns=\"urn:example:default\" xmlns:p=\"urn:example:p\" []\n"
            "  item space=\" \" id=\"1\" kind=\"plain\" flag=\"on\" []\n"
            "  item flag=\"off\" id=\"2\" kind=\"plain\" []\n"
            "  p:item p:attr=\"v\" xml:lang=\"en\" []\n"
            "  other normalized=\"a b c\" refs=\"x\\x0Ay\\x09z\" entity=\"<&\\\"\" []\n");
}

TEST(ParserDocument, EveryAttributeCountIsStoredWhole) {
  // Counts around the sizes at which attribute storage changes how it is
  // allocated; each attribute is checked, not only the count.
  for (int count = 1; count <= 130; ++count) {
    std::string document = "<e";
    for (int i = 0; i < count; ++i)
      document += " name" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"";
    // The child is stored after the parent's list, so its own attribute shows whether a list of
    // this length disturbed what came next.
    document += "><child only=\"one\"/></e>";
    TagPtr root = ParseWhole(document);
    ASSERT_NE(root, nullptr) << count;
    // A wrong count ends the test here, before the loop below asks for an index that the list
    // lacks.
    ASSERT_EQ(bkGetZovaTagAttrCount(root.get()), count);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(std::string(bkGetZovaTagAttrName(root.get(), i)), "name" + std::to_string(i)) << count;
      ASSERT_EQ(std::string(bkGetZovaTagAttrValue(root.get(), i)), "value " + std::to_string(i)) << count;
    }
    EXPECT_STREQ(bkGetZovaTagAttr(bkGetZovaTagSubTag(root.get(), 0, 0), "only"), "one") << count;
  }
}

// The outline is in escaped form, which is why the tables double their backslashes: a byte such as
// 0xC3 is compared as the four characters \xC3.
struct EncodingCase {
  const char* fixture;
  const char* outline;
};

const char kUnicodeOutline[] =
    "caf\\xC3\\xA9 prix=\"\\xE2\\x82\\xAC5\" [\\xC3\\xBCn\\xC3\\xAFcode \\xF0\\x9D\\x84\\x9E clef]\n"
    "  t\\xC3\\xAAte []\n";

// Three fixtures share one outline because the same content must give the same UTF-8 from each
// encoding. Latin-1 has no euro sign, so its case uses the pound sign, C2 A3. Its trailing
// no-break space, the single byte A0 in the input, becomes C2 A0 and is kept, since trimming
// removes only XML whitespace.
const EncodingCase kEncodingCases[] = {
    {"utf8.xml", kUnicodeOutline},
    {"utf16le.xml", kUnicodeOutline},
    {"utf16be.xml", kUnicodeOutline},
    {"latin1.xml",
     "caf\\xC3\\xA9 prix=\"\\xC2\\xA35\" [\\xC3\\xBCn\\xC3\\xAFcode\\xC2\\xA0]\n"
     "  t\\xC3\\xAAte []\n"},
    {"ascii.xml",
     "cafe prix=\"\\xE2\\x82\\xAC5\" [plain \\xC3\\xBCn\\xC3\\xAFcode]\n"
     "  tete []\n"},
};

TEST(ParserDocument, EveryBuiltInEncodingYieldsUtf8) {
  for (const EncodingCase& c : kEncodingCases) {
    const std::string bytes = ReadFixture(c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    TagPtr root = ParseWhole(bytes);
    EXPECT_EQ(Outline(root.get()), c.outline) << c.fixture;
  }
}

TEST(ParserDocument, UnsupportedDeclaredEncodingFails) {
  const std::string bytes = ReadFixture("unsupported_encoding.xml");
  // An empty document is refused as well, so without this check an empty fixture would let the
  // test pass for the wrong reason.
  ASSERT_FALSE(bytes.empty());
  ParserPtr parser = NewParser();
  EXPECT_EQ(Feed(parser.get(), bytes, true), 0);
  // After the refusal there is no partial tree to take from the parser.
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
}

}  // namespace
