// The life of one parser: empty, building, complete, finished and failed,
// what each call returns in each state, and which tags a failure frees.
// Tags that a failure should free but does not show up as leaks under the
// AddressSanitizer build; tags freed too early show up as use after free.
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
using test_support::TagPtr;

const char kDocument[] = "<a><b>text</b></a>";
const char kOutline[] = "a []\n  b [text]\n";

TEST(ParserStates, NullArgumentsChangeNothing) {
  EXPECT_EQ(bkParserZovaBuffer(nullptr, "<a/>", 4, 1), 0);
  EXPECT_EQ(bkGetParserZova(nullptr, 1), nullptr);
  bkDeleteZovaParser(nullptr);

  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a>", false), 1);
  // A null buffer pointer neither ends nor discards the document, whatever
  // the count and the final flag.
  EXPECT_EQ(bkParserZovaBuffer(parser.get(), nullptr, 0, 1), 0);
  EXPECT_EQ(bkParserZovaBuffer(parser.get(), nullptr, 5, 0), 0);
  ASSERT_EQ(Feed(parser.get(), "</a>", true), 1);
  TagPtr root(bkGetParserZova(parser.get(), 1));
  EXPECT_EQ(Outline(root.get()), "a []\n");
}

TEST(ParserStates, EmptyNonFinalBufferChangesNothingInAnyOpenState) {
  // Before the document, inside it and after its element.
  const char* const pieces[] = {"", "<a><b>te", "xt</b>", "</a>", " "};
  ParserPtr parser = NewParser();
  for (const char* piece : pieces) {
    ASSERT_EQ(Feed(parser.get(), piece, false), 1) << piece;
    ASSERT_EQ(Feed(parser.get(), "", false), 1) << "after " << piece;
  }
  ASSERT_EQ(Feed(parser.get(), "", true), 1) << "an empty final buffer ends a complete document";
  TagPtr root(bkGetParserZova(parser.get(), 1));
  EXPECT_EQ(Outline(root.get()), kOutline);
}

TEST(ParserStates, FinalBufferWithoutACompleteElementFails) {
  const char* const documents[] = {
      "", "   ", "<?xml version=\"1.0\"?><!-- no element -->", "<a>", "<a><b>text</b>", "<a"};
  for (const char* document : documents) {
    ParserPtr parser = NewParser();
    EXPECT_EQ(Feed(parser.get(), document, true), 0) << document;
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << document;
  }
}

TEST(ParserStates, RootIsNullWhileTheOutermostElementIsOpen) {
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a><b>text</b>", false), 1);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
  EXPECT_EQ(bkGetParserZova(parser.get(), 1), nullptr);
  // The detach above had nothing to take: the document goes on.
  ASSERT_EQ(Feed(parser.get(), "</a>", false), 1);
  ZovaTag* const root = bkGetParserZova(parser.get(), 0);
  ASSERT_NE(root, nullptr) << "complete before the final buffer";
  EXPECT_EQ(Outline(root), kOutline);
  ASSERT_EQ(Feed(parser.get(), "", true), 1);
  EXPECT_EQ(bkGetParserZova(parser.get(), 1), root);
  bkDeleteZovaTag(root);
}

TEST(ParserStates, DetachFlagDecidesWhetherTheParserForgetsTheRoot) {
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
  ZovaTag* const kept = bkGetParserZova(parser.get(), 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), kept) << "without the flag: the same root every time";
  EXPECT_EQ(bkGetParserZova(parser.get(), -1), kept) << "any non-zero flag detaches";
  EXPECT_EQ(bkGetParserZova(parser.get(), 1), nullptr) << "once detached, never again";
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
  bkDeleteZovaTag(kept);
}

TEST(ParserStates, DeletingTheParserLeavesATakenRootUsable) {
  for (int detach : {0, 1}) {
    ParserPtr parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
    TagPtr root(bkGetParserZova(parser.get(), detach));
    parser.reset();
    EXPECT_EQ(Outline(root.get()), kOutline) << "detach " << detach;
    EXPECT_EQ(bkSetZovaTagValue(root.get(), "edited"), 1);
  }
}

TEST(ParserStates, InputAfterTheFinalBufferFailsAndFreesOnlyAnUndetachedRoot) {
  for (const char* more : {"", " ", "<b/>"}) {
    // Undetached: the failing call frees the root (a leak otherwise).
    ParserPtr parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
    ASSERT_NE(bkGetParserZova(parser.get(), 0), nullptr);
    EXPECT_EQ(Feed(parser.get(), more, false), 0) << '"' << more << '"';
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);

    // Detached before: the failing call does not touch it.
    parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
    TagPtr root(bkGetParserZova(parser.get(), 1));
    EXPECT_EQ(Feed(parser.get(), more, true), 0) << '"' << more << '"';
    EXPECT_EQ(Outline(root.get()), kOutline);
  }
}

TEST(ParserStates, ABorrowedRootHandedToAListBelongsToThatList) {
  for (const char* failing : {"<second/>", "text"}) {
    ParserPtr parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), kDocument, false), 1);
    ZovaTag* const borrowed = bkGetParserZova(parser.get(), 0);
    ASSERT_NE(borrowed, nullptr);
    TagPtr holder(bkCreateZovaTag("holder"));
    ASSERT_EQ(bkAddZovaTagSubTag(holder.get(), -1, borrowed), borrowed);
    // The failing buffer forgets the root without freeing it: the holder's
    // list still holds it (a use after free or a double free otherwise).
    EXPECT_EQ(Feed(parser.get(), std::string(failing) + " ", false), 0) << failing;
    EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
    parser.reset();
    EXPECT_EQ(Outline(holder.get()), "holder []\n  a []\n    b [text]\n") << failing;
  }

  // Asked for the root once a list holds it, the parser has none to give.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
  TagPtr holder(bkCreateZovaTag("holder"));
  ASSERT_NE(bkAddZovaTagSubTag(holder.get(), -1, bkGetParserZova(parser.get(), 0)), nullptr);
  EXPECT_EQ(bkGetParserZova(parser.get(), 1), nullptr);
  EXPECT_EQ(Feed(parser.get(), " ", true), 0);
  EXPECT_EQ(bkGetZovaTagSubTagCount(holder.get()), 1);
}

// Whatever the caller does with a borrowed root, the parser never reads or
// frees a tag that is no longer its own, and never hands out a root that a
// list has taken: the sanitizer build catches a use after free, a double
// free or a leak, and a release build reads garbage back.
enum class Fate { kParserHolds, kInHolder, kCallersRoot, kGone };

struct BorrowedRootScene {
  ParserPtr parser = NewParser();
  ZovaTag* root = nullptr;
  TagPtr holder{bkCreateZovaTag("holder")};
  TagPtr keep;  // a child that the caller took out of the root first
  Fate fate = Fate::kParserHolds;
};

struct CallerStep {
  const char* what;
  void (*run)(BorrowedRootScene&);
};

const CallerStep kCallerSteps[] = {
    {"nothing", [](BorrowedRootScene&) {}},
    {"edits it",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkSetZovaTagValue(s.root, "edited"), 1);
       ASSERT_NE(bkAddZovaTagSubTag(s.root, 0, bkCreateZovaTag("added")), nullptr);
     }},
    {"tries to add it below its own child",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkAddZovaTagSubTag(bkGetZovaTagSubTag(s.root, 0, 0), -1, s.root), nullptr);
     }},
    {"clones it", [](BorrowedRootScene& s) { TagPtr copy(bkCloneZovaTag(s.root)); }},
    {"adds it to a list",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkAddZovaTagSubTag(s.holder.get(), -1, s.root), s.root);
       s.fate = Fate::kInHolder;
     }},
    {"adds it to a list and deletes the holder",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkAddZovaTagSubTag(s.holder.get(), -1, s.root), s.root);
       s.holder.reset();
       s.fate = Fate::kGone;
     }},
    {"adds it to a list and deletes it from there",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkAddZovaTagSubTag(s.holder.get(), -1, s.root), s.root);
       ASSERT_EQ(bkDelZovaTagSubTag(s.holder.get(), s.root), 1);
       s.fate = Fate::kGone;
     }},
    {"adds it to a list and clears that",
     [](BorrowedRootScene& s) {
       ASSERT_EQ(bkAddZovaTagSubTag(s.holder.get(), -1, s.root), s.root);
       ASSERT_EQ(bkClearZovaTagSubTag(s.holder.get()), 1);
       s.fate = Fate::kGone;
     }},
    {"takes a child out, adds it to a list and detaches it again",
     [](BorrowedRootScene& s) {
       s.keep.reset(bkGetZovaTagSubTag(s.root, 0, 1));
       ASSERT_NE(s.keep, nullptr);
       ASSERT_EQ(bkAddZovaTagSubTag(s.holder.get(), -1, s.root), s.root);
       ASSERT_EQ(bkGetZovaTagSubTag(s.holder.get(), 0, 1), s.root);
       s.fate = Fate::kCallersRoot;
     }},
    {"deletes it",
     [](BorrowedRootScene& s) {
       bkDeleteZovaTag(s.root);
       s.fate = Fate::kGone;
     }},
};

struct ParserStep {
  const char* what;
  void (*run)(BorrowedRootScene&);
};

const ParserStep kParserSteps[] = {
    {"asks for the root again",
     [](BorrowedRootScene& s) {
       ZovaTag* const expected = s.fate == Fate::kParserHolds ? s.root : nullptr;
       EXPECT_EQ(bkGetParserZova(s.parser.get(), 0), expected);
       EXPECT_EQ(bkGetParserZova(s.parser.get(), 0), expected);
     }},
    {"detaches the root",
     [](BorrowedRootScene& s) {
       const bool holds = s.fate == Fate::kParserHolds;
       EXPECT_EQ(bkGetParserZova(s.parser.get(), 1), holds ? s.root : nullptr);
       if (holds) s.fate = Fate::kCallersRoot;
     }},
    {"fails a buffer",
     [](BorrowedRootScene& s) {
       EXPECT_EQ(Feed(s.parser.get(), "<x/>", true), 0);
       EXPECT_EQ(bkGetParserZova(s.parser.get(), 0), nullptr);
       if (s.fate == Fate::kParserHolds) s.fate = Fate::kGone;
     }},
    {"ends the document",
     [](BorrowedRootScene& s) {
       EXPECT_EQ(Feed(s.parser.get(), "", true), 1);
       EXPECT_EQ(bkGetParserZova(s.parser.get(), 0), s.fate == Fate::kParserHolds ? s.root : nullptr);
     }},
    {"is deleted", [](BorrowedRootScene& s) { s.parser.reset(); }},
};

TEST(ParserStates, ABorrowedRootIsTheParsersUntilTheCallerGivesItAway) {
  for (const CallerStep& caller : kCallerSteps) {
    for (const ParserStep& next : kParserSteps) {
      SCOPED_TRACE(std::string("the caller ") + caller.what + ", then the parser " + next.what);
      BorrowedRootScene s;
      ASSERT_EQ(Feed(s.parser.get(), "<r><keep>kept value</keep></r>", false), 1);
      s.root = bkGetParserZova(s.parser.get(), 0);
      ASSERT_NE(s.root, nullptr);
      EXPECT_EQ(bkGetZovaTagParentTag(s.root), nullptr) << "a borrowed root is a root";
      caller.run(s);
      const std::string outline = s.fate == Fate::kGone ? "" : Outline(s.root);
      next.run(s);
      // The parser's last chance to touch the root; a root that it still
      // holds then is the caller's.
      s.parser.reset();
      if (s.fate == Fate::kParserHolds) s.fate = Fate::kCallersRoot;
      if (s.fate == Fate::kInHolder) {
        EXPECT_EQ(bkGetZovaTagParentTag(s.root), s.holder.get());
        EXPECT_EQ(Outline(s.root), outline);
      } else if (s.fate == Fate::kCallersRoot) {
        EXPECT_EQ(bkGetZovaTagParentTag(s.root), nullptr);
        EXPECT_EQ(Outline(s.root), outline);
        bkDeleteZovaTag(s.root);
      }
      if (s.keep != nullptr) {
        EXPECT_STREQ(bkGetZovaTagValue(s.keep.get()), "kept value");
      }
      if (s.holder != nullptr) {
        EXPECT_EQ(bkGetZovaTagSubTagCount(s.holder.get()), s.fate == Fate::kInHolder ? 1 : 0);
      }
    }
  }
}

TEST(ParserStates, DeletingTheParserFreesARootItNeverHandedOut) {
  // Nobody else can reach it: the sanitizer build reports a leak otherwise.
  for (bool final : {true, false}) {
    ParserPtr parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), "<a><b x='1'>text</b><c/></a>", final), 1);
  }
  // Handed out once is handed out: the caller frees it.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), kDocument, true), 1);
  TagPtr root(bkGetParserZova(parser.get(), 0));
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), root.get());
  parser.reset();
  EXPECT_EQ(Outline(root.get()), kOutline);
}

TEST(ParserStates, TrailingContentFailsInTheCallThatMeetsIt) {
  struct Case {
    const char* trailer;
    int accepted;
  };
  const Case cases[] = {
      {"\n  <!-- c --> <?pi x?>\n", 1},
      {"text", 0},
      {"<second/>", 0},
      {"]]>", 0},
  };
  for (const Case& c : cases) {
    for (bool detachFirst : {false, true}) {
      ParserPtr parser = NewParser();
      ASSERT_EQ(Feed(parser.get(), kDocument, false), 1);
      TagPtr detached(detachFirst ? bkGetParserZova(parser.get(), 1) : nullptr);
      // The trailer ends with a byte that completes it, so expat meets it in
      // this call rather than at the final one.
      const std::string trailer = std::string(c.trailer) + " ";
      EXPECT_EQ(Feed(parser.get(), trailer, false), c.accepted) << c.trailer;
      const int finished = Feed(parser.get(), "", true);
      EXPECT_EQ(finished, c.accepted) << c.trailer;
      if (detachFirst) {
        EXPECT_EQ(Outline(detached.get()), kOutline) << c.trailer;
      } else if (c.accepted == 1) {
        TagPtr root(bkGetParserZova(parser.get(), 1));
        EXPECT_EQ(Outline(root.get()), kOutline);
      } else {
        EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << c.trailer;
      }
    }
  }
}

TEST(ParserStates, ErrorInTheSecondOfThreeBuffersFreesEverything) {
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a x=\"1\"><b>one</b><c>two", false), 1);
  EXPECT_EQ(Feed(parser.get(), "</c><d></e>", false), 0) << "mismatched end tag";
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
  // Failed is final: valid content builds nothing and is refused.
  EXPECT_EQ(Feed(parser.get(), "</d></a>", true), 0);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
}

TEST(ParserStates, DeletingAParserWhileBuildingFreesTheOpenTags) {
  for (const char* partial : {"<a>", "<a><b><c>deep text", "<a><b/><c x=\"1\">text</c><d>"}) {
    ParserPtr parser = NewParser();
    ASSERT_EQ(Feed(parser.get(), partial, false), 1) << partial;
    ASSERT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
    parser.reset();  // every open tag must go with it
  }
}

TEST(ParserStates, AnUnfinishedDocumentIsFreedWhereverItStops) {
  // Cut anywhere, this document leaves open tags at several levels, each
  // with finished children that wait for it to end. Deleting the parser, or
  // failing the document, must free each of them once: the sanitizer build
  // catches a leak or a second free. In the second, the middle element has
  // so many children that they join its list as they end, beside others
  // that still wait.
  std::string wide = "<a><b/><w>";
  for (int i = 0; i < 200; ++i) wide += i % 2 == 0 ? "<c><d/></c>" : "<e/>";
  wide += "</w><f/></a>";
  const std::string documents[] = {
      "<a><b/><c x=\"1\">text<d/><e><f/><g>deep</g></e>more</c><h><i/><j/><k>x</k></h></a>", wide};
  for (const std::string& document : documents)
    for (std::size_t cut = 1; cut < document.size(); ++cut) {
      const std::string partial = document.substr(0, cut);
      {
        ParserPtr parser = NewParser();
        ASSERT_EQ(Feed(parser.get(), partial, false), 1) << partial;
        EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << partial;
      }
      ParserPtr parser = NewParser();
      ASSERT_EQ(Feed(parser.get(), partial, false), 1) << partial;
      EXPECT_EQ(Feed(parser.get(), "</wrong>", true), 0) << partial;
      EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr) << partial;
    }
}

TEST(ParserStates, BufferCountIsPassedOnUnchanged) {
  // Only `count` bytes are read: the rest of the buffer is not part of it.
  const char bytes[] = "<a>kept</a>IGNORED";
  ParserPtr parser = NewParser();
  ASSERT_EQ(bkParserZovaBuffer(parser.get(), bytes, 11, 1), 1);
  TagPtr root(bkGetParserZova(parser.get(), 1));
  EXPECT_EQ(Outline(root.get()), "a [kept]\n");
}

TEST(ParserStates, NegativeCountFailsTheDocumentForGood) {
  // expat refuses a negative count; the document is discarded like on any
  // other error, and the rest of it must not be parsed into freed tags.
  ParserPtr parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), "<a><b>text", false), 1);
  EXPECT_EQ(bkParserZovaBuffer(parser.get(), "</b>", -1, 0), 0);
  EXPECT_EQ(Feed(parser.get(), "</b><c/></a>", true), 0);
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);

  parser = NewParser();
  ASSERT_EQ(Feed(parser.get(), kDocument, false), 1);
  ASSERT_NE(bkGetParserZova(parser.get(), 0), nullptr);
  EXPECT_EQ(bkParserZovaBuffer(parser.get(), " ", -1, 1), 0) << "frees the undetached root";
  EXPECT_EQ(bkGetParserZova(parser.get(), 0), nullptr);
  EXPECT_EQ(Feed(parser.get(), "", true), 0);
}

TEST(ParserStates, AnyNonZeroFinalFlagEndsTheDocument) {
  for (int final : {1, 2, -1}) {
    ParserPtr parser = NewParser();
    ASSERT_EQ(bkParserZovaBuffer(parser.get(), kDocument, sizeof kDocument - 1, final), 1);
    TagPtr root(bkGetParserZova(parser.get(), 1));
    EXPECT_EQ(Feed(parser.get(), "", false), 0) << "no input after the final buffer, flag " << final;
  }
}

}  // namespace
