// The feed of the library built with slices of 7 bytes, driving an expat
// parser of the test's own: a whole document handed over in one final buffer
// goes to expat in one call when expat parses in place (no context bytes),
// and in slices when expat copies its input; a document in several buffers
// is always sliced. Seen without timing: expat reports a run of text that
// one call holds whole in one character-data event, and one run cut by
// slices in one event per slice at least.
#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/expat_copies_input.h"
#include "parser/expat_feed.h"

namespace {

struct Seen {
  int textEvents = 0;
  std::string text;
};

void XMLCALL OnText(void* data, const XML_Char* text, int count) {
  Seen& seen = *static_cast<Seen*>(data);
  ++seen.textEvents;
  seen.text.append(text, static_cast<std::size_t>(count));
}

struct Piece {
  std::size_t bytes;  // of what is left; the last piece takes the rest
  bool final;
};

// Feeds `document` in the pieces given; false when the feed reports an error.
bool FeedPieces(const std::string& document, const std::vector<Piece>& pieces, Seen& seen) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  EXPECT_NE(parser, nullptr);
  XML_SetUserData(parser, &seen);
  XML_SetCharacterDataHandler(parser, OnText);
  ExpatFeed::Prepare(parser);
  ExpatFeed feed;
  bool accepted = true;
  std::size_t at = 0;
  for (const Piece& piece : pieces) {
    const std::size_t bytes = piece.final ? document.size() - at : piece.bytes;
    accepted = accepted && feed.Feed(parser, document.data() + at, static_cast<int>(bytes), piece.final);
    at += bytes;
  }
  XML_ParserFree(parser);
  return accepted;
}

TEST(ExpatFeed, OneFinalBufferGoesInOneCallWhereExpatParsesInPlace) {
  const std::string run(60, 'x');
  const std::string document = "<r>" + run + "</r>";
  ASSERT_GT(document.size(), static_cast<std::size_t>(kParseSliceBytes) * 8);
  const bool inPlace = !ExpatCopiesInput();
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    bool oneCall;
  };
  const Case cases[] = {
      {"one final buffer", {{0, true}}, inPlace},
      {"an empty buffer, then one final buffer", {{0, false}, {0, true}}, inPlace},
      {"a first byte, then the rest in one final buffer", {{1, false}, {0, true}}, false},
      {"the whole document without the final flag, then an empty final buffer",
       {{document.size(), false}, {0, true}},
       false},
  };
  for (const Case& c : cases) {
    Seen seen;
    ASSERT_TRUE(FeedPieces(document, c.pieces, seen)) << c.what;
    EXPECT_EQ(seen.text, run) << c.what;
    if (c.oneCall) {
      EXPECT_EQ(seen.textEvents, 1) << c.what;
    } else {
      EXPECT_GE(seen.textEvents, static_cast<int>(run.size() / kParseSliceBytes)) << c.what;
    }
  }
}

TEST(ExpatFeed, AnErrorInAWholeDocumentIsReported) {
  Seen seen;
  EXPECT_FALSE(FeedPieces("<r>" + std::string(60, 'x') + "</s>", {{0, true}}, seen));
}

#ifdef _WIN32
// The DLLs link an expat built without context bytes (scripts/lib/windows.sh),
// so that they parse a whole document in one call.
TEST(ExpatFeed, TheWindowsExpatParsesInPlace) { EXPECT_FALSE(ExpatCopiesInput()); }
#endif

}  // namespace
