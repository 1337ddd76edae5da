// A document fed in pieces without the final flag: the root appears, and an
// error is reported, in the call that brings the byte completing it, however
// small the pieces and whatever the encoding (an error inside a long token
// by the call that brings its '>'); and feeding a huge token in tiny pieces
// stays linear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/timer.h"
#include "support/tree_walk.h"

namespace {

using test_support::Feed;
using test_support::NewParser;
using test_support::Outline;
using test_support::ParserPtr;
using test_support::ParseWhole;
using test_support::ReadFixture;
using test_support::TagPtr;
using test_support::Timer;

int FeedByte(ZovaParser* parser, const std::string& bytes, std::size_t at) {
  return bkParserZovaBuffer(parser, bytes.data() + at, 1, 0);
}

TEST(ParserStreaming, RootAppearsInTheCallThatEndsTheElement) {
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<order id='7' note='a'/", false), 1);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
  ASSERT_EQ(Feed(parser.get(), ">", false), 1);
  ZovaTag* const root = bkGetParserZova(parser.get(), 0);
  ASSERT_NE(root, nullptr) << "the '>' ends the element";
  EXPECT_EQ(Outline(root), "order id=\"7\" note=\"a\" []\n");
  ASSERT_EQ(Feed(parser.get(), "\n", false), 1);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), root);
  ASSERT_EQ(Feed(parser.get(), "", true), 1);
  TagPtr taken(bkGetParserZova(parser.get(), 1));
  EXPECT_EQ(taken.get(), root);
}

struct FixtureEnd {
  const char* fixture;
  std::string lastCharacter;  // the document's last '>', in its encoding
};

const FixtureEnd kFixtures[] = {
    {"order.xml", ">"},
    {"whitespace.xml", ">"},
    {"attributes.xml", ">"},
    {"utf8.xml", ">"},
    {"latin1.xml", ">"},
    {"ascii.xml", ">"},
    {"utf16le.xml", std::string(">\0", 2)},
    {"utf16be.xml", std::string("\0>", 2)},
    {"tiny", ">"},
    {"start tag of 2 KiB", ">"},
};

std::string Document(const char* fixture) {
  const std::string name = fixture;
  if (name == "tiny") return "<a x='1'/>";
  // The longest token that is always parsed in the call that completes it.
  if (name == "start tag of 2 KiB") return "<r><e v='" + std::string(2048 - 9, 'x') + "'/></r>";
  return ReadFixture(fixture);
}

TEST(ParserStreaming, EveryDocumentFedByteByByteHasItsRootAfterItsLastByte) {
  for (const FixtureEnd& c : kFixtures) {
    const std::string bytes = Document(c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    const std::string expected = Outline(ParseWhole(bytes).get());
    const std::size_t rootEnds = bytes.rfind(c.lastCharacter) + c.lastCharacter.size() - 1;

    ParserPtr parser = NewParser();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      ASSERT_EQ(FeedByte(parser.get(), bytes, at), 1) << c.fixture << " byte " << at;
      ZovaTag* const root = bkGetParserZova(parser.get(), 0);
      if (at < rootEnds) {
        ASSERT_EQ(root, nullptr) << c.fixture << " byte " << at;
      } else {
        ASSERT_NE(root, nullptr) << c.fixture << ": no root after byte " << at;
        ASSERT_EQ(Outline(root), expected) << c.fixture;
      }
    }
    EXPECT_EQ(Feed(parser.get(), "", true), 1) << c.fixture;
    TagPtr root(bkGetParserZova(parser.get(), 1));
    EXPECT_EQ(Outline(root.get()), expected) << c.fixture;
  }
}

// A document of every kind of token, each at most 2 KiB in UTF-16 (which
// doubles every byte of this ASCII text): long start tags, comments,
// processing instructions, CDATA sections, references, text and nesting,
// line ends of both kinds, and a comment after the root.
std::string ShortTokensText() {
  constexpr std::size_t kMost = 1000;  // characters of the longest token
  std::string text = "<?xml version='1.0'?>\r\n<!-- " + std::string(kMost - 9, 'c') + " -->\n<root>";
  for (std::size_t i = 0; i < 60; ++i) {
    const std::size_t length = 40 + i * 97 % (kMost - 40);
    switch (i % 5) {
      case 0:
        text += "<e a='" + std::string(length - 10, 'v') + "'/>";
        break;
      case 1:
        text += "<?pi " + std::string(length - 7, 'p') + "?>\r\n";
        break;
      case 2:
        text += "<![CDATA[" + std::string(length - 12, 'd') + "]]>";
        break;
      case 3:
        text += "<f b=\"&amp;&#65;\">" + std::string(length, 't') + "<g/></f>\n";
        break;
      default:
        text += "<!--" + std::string(length - 7, 'm') + "-->";
        break;
    }
  }
  return text + "</root>\n<!-- after -->\n";
}

// ASCII text in UTF-16, without a byte order mark.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string bytes;
  for (const char c : text) {
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

TEST(ParserStreaming, EveryDocumentOfShortTokensIsCompleteInTheCallThatCompletesIt) {
  struct Case {
    const char* what;
    std::string document;
    std::string endTag;  // the root's, in the document's encoding
  };
  const std::string text = ShortTokensText();
  // Many tokens in one buffer, which the test build hands to expat in
  // slices that move expat's buffer and leave it unable to say where it
  // stopped: 59 tokens of 81 bytes, 77 of 64, 66 of 73.
  const auto tokens = [](int count, std::size_t bytes) {
    std::string document = "<r>";
    for (int i = 0; i < count; ++i) document += "<e v='" + std::string(bytes - 9, 'x') + "'/>";
    return document + "</r>";
  };
  const Case cases[] = {
      {"UTF-8", text, "</root>"},
      {"UTF-16LE", "\xFF\xFE" + Utf16(text, false), Utf16("</root>", false)},
      {"UTF-16BE", "\xFE\xFF" + Utf16(text, true), Utf16("</root>", true)},
      {"tokens of 81 bytes", tokens(59, 81), "</r>"},
      {"tokens of 64 bytes", tokens(77, 64), "</r>"},
      {"tokens of 73 bytes", tokens(66, 73), "</r>"},
  };
  for (const Case& c : cases) {
    const std::string expected = Outline(ParseWhole(c.document).get());
    ASSERT_NE(expected, "(no tree)\n") << c.what;
    // The byte that completes the root: the last of its end tag.
    const std::size_t rootEnds = c.document.rfind(c.endTag) + c.endTag.size() - 1;
    // Pieces of pseudo-random sizes up to `most` bytes; 0: one buffer.
    for (const std::size_t most :
         {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{512}, std::size_t{4096}}) {
      for (std::uint32_t seed = 1; seed <= (most <= 1 ? 1u : 8u); ++seed) {
        ParserPtr parser = NewParser();
        std::uint32_t state = seed;
        for (std::size_t at = 0; at < c.document.size();) {
          state = state * 1103515245u + 12345u;
          const std::size_t piece =
              most == 0 ? c.document.size() : std::min(1 + (state >> 8) % most, c.document.size() - at);
          ASSERT_EQ(bkParserZovaBuffer(parser.get(), c.document.data() + at, static_cast<int>(piece), 0), 1)
              << c.what;
          const bool completes = at <= rootEnds && at + piece > rootEnds;
          at += piece;
          ZovaTag* const root = bkGetParserZova(parser.get(), 0);
          ASSERT_EQ(root != nullptr, at > rootEnds)
              << c.what << ", pieces of at most " << most << ", seed " << seed << ", after byte " << at;
          if (completes) {
            ASSERT_EQ(Outline(root), expected) << c.what;
          }
        }
        EXPECT_EQ(Feed(parser.get(), "", true), 1) << c.what;
        TagPtr root(bkGetParserZova(parser.get(), 1));
      }
    }
  }
}

TEST(ParserStreaming, AnErrorFailsTheCallThatBringsIt) {
  // In three buffers: the third completes the start tag of b and holds an
  // end tag that does not match it.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a><b x='0123456789'", false), 1);
  ASSERT_EQ(Feed(parser.get(), " y='1'", false), 1);
  EXPECT_EQ(Feed(parser.get(), "></c>", false), 0);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);

  // Byte by byte: every call before the faulty byte succeeds, the one that
  // brings it fails.
  struct Case {
    std::string document;
    std::size_t faultyByte;
  };
  const Case cases[] = {
      {"<a><b>text</b><c></b></a>", 20},        // the '>' of the mismatched end tag
      {"<a>caf\xC3</a>", 7},                    // '<' cannot continue the character
      {"<a x='1' x='2'/>", 15},                 // the repeated name, at the tag's end
      {"<r><a/></r><second/>", 12},             // a second element after the root
      {"<!-- c --><r><a b='&bad;'/></r>", 26},  // an undeclared entity
  };
  for (const Case& c : cases) {
    parser = NewParser();
    for (std::size_t at = 0; at < c.faultyByte; ++at)
      ASSERT_EQ(FeedByte(parser.get(), c.document, at), 1) << c.document << " byte " << at;
    EXPECT_EQ(FeedByte(parser.get(), c.document, c.faultyByte), 0) << c.document;
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << c.document;
  }

  // Inside a long token, fed byte by byte, an error may show a little after
  // the byte that makes it, but no later than the call that brings a '>'.
  const std::string longTag = "<r><e a='" + std::string(1000, 'x') + "'b='1'/></r>";
  const std::size_t faultyByte = longTag.find("'b") + 1;
  parser = NewParser();
  std::size_t at = 0;
  while (at < longTag.size() && FeedByte(parser.get(), longTag, at) == 1) ++at;
  EXPECT_GE(at, faultyByte);
  EXPECT_LE(at, longTag.find('>', faultyByte));
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
}

// The share of the bytes held after which a long token is looked at again.
constexpr std::size_t kShare = 8;

// The call at which a document fed in pieces of `piece` bytes fails, as
// the index of the byte it brought last; the document's size when none
// fails.
std::size_t FailingByte(const std::string& document, std::size_t piece) {
  ParserPtr parser = NewParser();
  for (std::size_t at = 0; at < document.size(); at += piece) {
    const std::size_t count = std::min(piece, document.size() - at);
    if (bkParserZovaBuffer(parser.get(), document.data() + at, static_cast<int>(count), 0) == 0) {
      EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
      EXPECT_EQ(Feed(parser.get(), "<r/>", true), 0) << "a failed parser takes no more input";
      return at + count - 1;
    }
  }
  return document.size();
}

TEST(ParserStreaming, AnErrorPastOrInsideALongTokenShowsWithinAnEighthOfIt) {
  // Fed a byte at a time: an error after a token of at most 4 KiB that
  // ends in '>' or ';' fails the very call that brings it. Past or inside
  // a longer one it shows once an eighth of the bytes held has arrived
  // since expat last looked; the bytes held are never more than the
  // faulty byte's offset.
  struct Case {
    const char* what;
    std::string document;
    std::size_t faultyByte;
    bool prompt;
  };
  const auto afterReference = [](std::size_t zeros, std::size_t text) {
    return "<r>&#x" + std::string(zeros, '0') + "41;\x01" + std::string(text, 'a') + "</r>";
  };
  const auto inComment = [](std::size_t n) {
    return "<r><!--" + std::string(n, 'x') + "--x" + std::string(3 * n, 'y') + "--></r>";
  };
  std::vector<Case> cases;
  for (const auto& [zeros, text, prompt] : {std::tuple<std::size_t, std::size_t, bool>{1000, 3000, true},
                                            {3000, 3000, true},
                                            {5000, 9000, false}}) {
    const std::string document = afterReference(zeros, text);
    cases.push_back({"a control character after a reference", document, document.find('\x01'), prompt});
  }
  for (const std::size_t n : {std::size_t{5000}, std::size_t{20000}}) {
    const std::string document = inComment(n);
    cases.push_back({"'--' inside a comment", document, document.find("--x", 7) + 2, false});
  }
  for (const Case& c : cases) {
    const std::size_t failed = FailingByte(c.document, 1);
    const std::size_t latest = c.prompt ? c.faultyByte : c.faultyByte + c.faultyByte / kShare + 1;
    EXPECT_GE(failed, c.faultyByte) << c.what << " (" << c.document.size() << " bytes)";
    EXPECT_LE(failed, latest) << c.what << " (" << c.document.size() << " bytes)";
  }
}

TEST(ParserStreaming, UnparsedPiecesWorkAcrossUtf16AndItsErrors) {
  // A root that is one long start tag, in UTF-16 of either order, fed in
  // pieces that the library holds back until one could complete it: the
  // root appears in the call that brings its last byte, also when its '>'
  // is split between two pieces; and an error inside the tag shows within
  // the bounds above.
  const std::string tag = "<r a='" + std::string(700, 'v') + "'/>";
  const std::string broken = "<r a='" + std::string(300, 'v') + "<" + std::string(400, 'v') + "'/>";
  for (const bool bigEndian : {false, true}) {
    const std::string bom = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const std::string document = bom + Utf16(tag, bigEndian);
    const std::string expected = Outline(ParseWhole(document).get());
    ASSERT_NE(expected, "(no tree)\n");
    // The byte 0x3E of the '>', and the document's last byte.
    const std::size_t gt = document.size() - (bigEndian ? 1 : 2);
    const std::size_t last = document.size() - 1;
    // Pieces of 1 byte, and of 3 and 5, which end at the 0x3E in one of the
    // two orders; the pieces of 5 begin after a first one of 2.
    for (const auto& [first, piece] : {std::pair<std::size_t, std::size_t>{1, 1}, {3, 3}, {2, 5}}) {
      ParserPtr parser = NewParser();
      for (std::size_t at = 0; at < document.size();) {
        const std::size_t count = std::min(at == 0 ? first : piece, document.size() - at);
        ASSERT_EQ(bkParserZovaBuffer(parser.get(), document.data() + at, static_cast<int>(count), 0), 1);
        at += count;
        ZovaTag* const root = bkGetParserZova(parser.get(), 0);
        ASSERT_EQ(root != nullptr, at > last)
            << (bigEndian ? "UTF-16BE" : "UTF-16LE") << ", pieces of " << piece << ", after byte " << at
            << (at - 1 == gt ? " (the '>' split)" : "");
        if (root != nullptr) {
          EXPECT_EQ(Outline(root), expected);
        }
      }
      EXPECT_EQ(Feed(parser.get(), "", true), 1);
      TagPtr taken(bkGetParserZova(parser.get(), 1));
    }

    const std::string bad = bom + Utf16(broken, bigEndian);
    const std::size_t faultyByte = 2 + 2 * broken.find('<', 1) + (bigEndian ? 1 : 0);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}}) {
      const std::size_t failed = FailingByte(bad, piece);
      EXPECT_GE(failed, faultyByte - 1) << "pieces of " << piece;
      EXPECT_LE(failed, faultyByte + faultyByte / kShare + piece + 1) << "pieces of " << piece;
    }
  }
}

// Generous: only a cost that grows with the square of the token (every
// piece rescanning the whole token held so far) comes near it.
constexpr auto kBound = std::chrono::seconds(30);

TEST(ParserStreaming, AHugeTokenInTinyPiecesStaysLinear) {
  const std::size_t kValueBytes = 16u << 20;
  std::string document = "<r><e v='";
  document.append(kValueBytes, 'x');
  document += "'/></r>";
  for (std::size_t piece : {std::size_t{1024}, std::size_t{61}}) {
    const Timer timer;
    ParserPtr parser = NewParser();
    for (std::size_t at = 0; at < document.size(); at += piece) {
      const std::size_t count = document.size() - at < piece ? document.size() - at : piece;
      ASSERT_EQ(bkParserZovaBuffer(parser.get(), document.data() + at, static_cast<int>(count), 0), 1);
      // A quadratic feed fails here, at the bound, not at ctest's limit.
      if (at % (piece << 12) == 0) {
        ASSERT_LT(timer.Elapsed(), kBound) << "pieces of " << piece << ": " << at << " bytes fed by then";
      }
    }
    ASSERT_EQ(Feed(parser.get(), "", true), 1);
    TagPtr root(bkGetParserZova(parser.get(), 1));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(bkGetZovaTagAttr(bkGetZovaTagSubTag(root.get(), 0, 0), "v")).size(), kValueBytes);
    EXPECT_LT(timer.Elapsed(), kBound) << "pieces of " << piece;
  }
}

TEST(ParserStreaming, ALongDocumentByteByByteStaysLinear) {
  std::string document = "<r>";
  for (int i = 0; i < 5000; ++i) document += "<e a='" + std::to_string(i) + "'>text</e>\n";
  document += "</r>";
  const Timer timer;
  ParserPtr parser = NewParser();
  for (std::size_t at = 0; at < document.size(); ++at) {
    ASSERT_EQ(FeedByte(parser.get(), document, at), 1);
    if (at % 4096 == 0) {
      ASSERT_LT(timer.Elapsed(), kBound) << at << " bytes fed by then";
    }
  }
  ZovaTag* const root = bkGetParserZova(parser.get(), 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(root), 5000);
  EXPECT_EQ(Feed(parser.get(), "", true), 1);
  TagPtr taken(bkGetParserZova(parser.get(), 1));
  EXPECT_LT(timer.Elapsed(), kBound);
}

}  // namespace
