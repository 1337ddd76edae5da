// Threads: records that share nothing may be used from different threads at
// once. Several threads each parse, edit, clone and free documents of their
// own; then trees made on one thread are used at the same time on two others.
// Run under ThreadSanitizer, any shared state in the library shows up as a
// race.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bkZova.h"
#include "support/tag_ptr.h"
#include "support/tree_rules.h"
#include "support/tree_walk.h"

namespace {

using test_support::KeepsTreeRules;
using test_support::Outline;
using test_support::TagPtr;

// A document whose content depends on `seed`: `items` elements with
// attributes and text, some nested.
std::string Document(int seed, int items) {
  std::string xml = "<doc seed=\"" + std::to_string(seed) + "\">\n";
  for (int i = 0; i < items; ++i) {
    xml += "  <item n=\"" + std::to_string(i) + "\" empty=\"\"> text " + std::to_string(seed * i) +
           " <sub k=\"v\">inner</sub> tail </item>\n";
  }
  return xml + "</doc>";
}

// Parses in pieces of `piece` bytes; null when refused.
TagPtr ParseInPieces(const std::string& xml, std::size_t piece) {
  ZovaParser* parser = bkCreateZovaParser();
  for (std::size_t at = 0; at < xml.size(); at += piece) {
    const std::size_t size = std::min(piece, xml.size() - at);
    if (bkParserZovaBuffer(parser, xml.data() + at, static_cast<int>(size), at + size == xml.size()) != 1) {
      bkDeleteZovaParser(parser);
      return nullptr;
    }
  }
  TagPtr root(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  return root;
}

// Edits the tree in every way the interface offers, then checks it and a
// copy of it. Returns false when anything is wrong (gtest's assertions are
// used from the main thread only).
bool EditCloneAndCheck(ZovaTag* root, int seed) {
  bool ok = KeepsTreeRules(root, true);
  const int count = bkGetZovaTagSubTagCount(root);
  if (count > 2) {
    // Move the last child to the front and a grandchild up one level.
    ZovaTag* last = bkGetZovaTagSubTag(root, count - 1, 1);
    ok &= bkAddZovaTagSubTag(root, 0, last) == last;
    ZovaTag* grandchild = bkGetZovaTagSubTag(bkGetZovaTagSubTag(root, 1, 0), 0, 0);
    if (grandchild != nullptr) ok &= bkAddZovaTagSubTag(root, 1, grandchild) == grandchild;
    ok &= bkDelZovaTagSubTag(root, bkGetZovaTagSubTag(root, 2, 0)) == 1;
  }
  const std::string value = "edited by " + std::to_string(seed);
  ok &= bkSetZovaTagValue(root, value.c_str()) == 1;
  ok &= bkSetZovaTagAttr(root, "edited", value.c_str()) == 1;
  ok &= bkAddZovaTagAttr(root, "edited", "again") == 1;
  ok &= bkRemoveZovaTagAttr(root, 0) == 1;
  ZovaTag* added = bkAddZovaTagSubTag(root, -1, bkCreateZovaTag("added"));
  ok &= added != nullptr && bkGetZovaTagParentTag(added) == root;
  ok &= KeepsTreeRules(root, false);

  TagPtr copy(bkCloneZovaTag(root));
  ok &= copy != nullptr && Outline(copy.get()) == Outline(root);
  ok &= bkClearZovaTagSubTag(copy.get()) == 1 && bkGetZovaTagSubTagCount(copy.get()) == 0;
  ok &= bkGetZovaTagSubTagCount(root) > 0;  // the source keeps its children
  return ok;
}

TEST(Threads, EachThreadWithItsOwnDocuments) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        const int seed = t * 1000 + round;
        const std::string xml = Document(seed, 20 + round % 60);
        TagPtr root = ParseInPieces(xml, 1 + static_cast<std::size_t>(seed % 97));
        if (root == nullptr || !EditCloneAndCheck(root.get(), seed)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Threads, TwoTreesOfTwoParsersUsedAtOnce) {
  // Both trees are parsed here, the second while the first parser still
  // refers to its root; then each thread works on one tree alone.
  ZovaParser* first = bkCreateZovaParser();
  ZovaParser* second = bkCreateZovaParser();
  const std::string firstXml = Document(1, 200);
  const std::string secondXml = Document(2, 200);
  ASSERT_EQ(bkParserZovaBuffer(first, firstXml.data(), static_cast<int>(firstXml.size()), 1), 1);
  ASSERT_EQ(bkParserZovaBuffer(second, secondXml.data(), static_cast<int>(secondXml.size()), 1), 1);
  TagPtr firstRoot(bkGetParserZova(first, 1));
  TagPtr secondRoot(bkGetParserZova(second, 1));
  bkDeleteZovaParser(first);
  bkDeleteZovaParser(second);
  // A subtree detached from the first tree is a tree of its own, and may go
  // to a third thread, though it was built together with the first tree.
  TagPtr detached(bkGetZovaTagSubTag(firstRoot.get(), 100, 1));
  ASSERT_NE(detached, nullptr);

  bool results[3] = {false, false, false};
  std::thread a([&] {
    for (int round = 0; round < 5; ++round) results[0] = EditCloneAndCheck(firstRoot.get(), round);
    firstRoot.reset();
  });
  std::thread b([&] {
    for (int round = 0; round < 5; ++round) results[1] = EditCloneAndCheck(secondRoot.get(), round);
    secondRoot.reset();
  });
  std::thread c([&] {
    results[2] = EditCloneAndCheck(detached.get(), 7);
    detached.reset();
  });
  a.join();
  b.join();
  c.join();
  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
  EXPECT_TRUE(results[2]);
}

}  // namespace
