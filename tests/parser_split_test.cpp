// However a document is cut into buffers (inside a tag, a reference, a
// CDATA marker or a multi-byte character), the tree is the one that a single
// buffer gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

namespace {

using test_support::Outline;
using test_support::ParseBytewise;
using test_support::ParsePieces;
using test_support::ParseWhole;
using test_support::ReadFixture;
using test_support::TagPtr;

// Each of these must parse as a whole, because the test asserts a non-null tree before it tries
// any cut.
const char* const kFixtures[] = {"order.xml",   "whitespace.xml", "attributes.xml", "utf8.xml",
                                 "utf16le.xml", "utf16be.xml",    "latin1.xml",     "ascii.xml"};

TEST(ParserSplit, EveryCutGivesTheTreeOfOneBuffer) {
  for (const char* fixture : kFixtures) {
    const std::string bytes = ReadFixture(fixture);
    ASSERT_FALSE(bytes.empty()) << fixture;
    TagPtr whole = ParseWhole(bytes);
    ASSERT_NE(whole, nullptr) << fixture;
    // The reference comes from the parser itself, so this test proves that cuts agree with the
    // whole parse, not that the tree is right.
    const std::string expected = Outline(whole.get());

    // Both ends are included, so a 10-byte document gives 11 cuts, and cuts 0 and 10 leave one
    // side empty.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      TagPtr split = ParsePieces(bytes, {cut});
      ASSERT_EQ(Outline(split.get()), expected) << fixture << " cut at byte " << cut;
    }
    // A single cut tests one boundary at a time; here a three-byte character is spread over three
    // buffers.
    TagPtr bytewise = ParseBytewise(bytes);
    EXPECT_EQ(Outline(bytewise.get()), expected) << fixture << " fed byte by byte";
  }
}

TEST(ParserSplit, EveryCutOfARejectedDocumentFails) {
  // In the first, </b> arrives while <c> is open; in the second, 0xC3 starts a two-byte UTF-8
  // character but '<' follows.
  const std::string documents[] = {"<a><b>text</b><c></b></a>", "<a>caf\xC3</a>",
                                   ReadFixture("unsupported_encoding.xml")};
  for (const std::string& bytes : documents) {
    // An empty document is rejected too, so without this check an unread fixture would pass
    // unnoticed.
    ASSERT_FALSE(bytes.empty());
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
      EXPECT_EQ(ParsePieces(bytes, {cut}), nullptr) << bytes << " cut at byte " << cut;
    EXPECT_EQ(ParseBytewise(bytes), nullptr) << bytes;
  }
}

}  // namespace
