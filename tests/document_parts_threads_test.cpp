// Parts of one parsed document (or of one clone) share storage inside the
// library. Once detached, they share no record, so they may be used and
// freed on different threads at the same time; the ThreadSanitizer build
// checks that nothing they share is touched unsafely.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bkZova.h"
#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_walk.h"

namespace {

std::string Document(int children) {
  std::string text = "<root>";
  for (int i = 0; i < children; ++i) {
    text += "<part n=\"" + std::to_string(i) + "\" note=\"a value well past fifteen bytes\">";
    text += "text of the part, long enough to need its own storage<leaf a=\"1\"/><leaf b=\"2\"/></part>";
  }
  return text + "</root>";
}

using test_support::ParseWhole;

// Detaches every child of `root` and hands them out to `threads` groups.
std::vector<std::vector<ZovaTag*>> DetachInGroups(ZovaTag* root, int threads) {
  std::vector<std::vector<ZovaTag*>> groups(static_cast<std::size_t>(threads));
  for (int i = 0; bkGetZovaTagSubTagCount(root) > 0; ++i) {
    groups[static_cast<std::size_t>(i % threads)].push_back(bkGetZovaTagSubTag(root, 0, 1));
  }
  return groups;
}

// Each thread reads and changes its own parts, then frees them, while the
// others do the same with theirs and the main thread frees what is left.
void UseAndFreeAtOnce(ZovaTag* root, std::vector<std::vector<ZovaTag*>> groups) {
  std::vector<std::thread> workers;
  for (std::vector<ZovaTag*>& group : groups) {
    workers.emplace_back([&group] {
      for (ZovaTag* part : group) {
        EXPECT_STREQ(bkGetZovaTagName(part), "part");
        EXPECT_EQ(bkGetZovaTagSubTagCount(part), 2);
        bkSetZovaTagValue(part, "changed on a worker thread, long enough to move");
        bkSetZovaTagAttr(part, "note", "another value well past fifteen bytes");
        bkDeleteZovaTag(part);
      }
    });
  }
  bkDeleteZovaTag(root);
  for (std::thread& worker : workers) worker.join();
}

TEST(DocumentPartsOnThreads, PartsOfOneParsedDocumentFreedAtOnce) {
  for (int threads : {2, 4}) {
    ZovaTag* root = ParseWhole(Document(400)).release();
    ASSERT_NE(root, nullptr);
    UseAndFreeAtOnce(root, DetachInGroups(root, threads));
  }
}

TEST(DocumentPartsOnThreads, PartsOfOneCloneFreedAtOnce) {
  ZovaTag* source = ParseWhole(Document(400)).release();
  ASSERT_NE(source, nullptr);
  ZovaTag* copy = bkCloneZovaTag(source);
  bkDeleteZovaTag(source);
  ASSERT_NE(copy, nullptr);
  UseAndFreeAtOnce(copy, DetachInGroups(copy, 3));
}

TEST(DocumentPartsOnThreads, SubtreesLargerThanASlabFreedWholeAtOnce) {
  // Freeing a subtree takes its blocks off their slabs' counters a run at a
  // time; here every part spans several slabs and shares the first and the
  // last with its neighbours, which other threads free at the same time.
  std::string text = "<root>";
  for (int i = 0; i < 120; ++i) {
    text += "<part>";
    for (int j = 0; j < 40; ++j)
      text += "<leaf n=\"" + std::to_string(j) + "\">a text longer than fifteen</leaf>";
    text += "<a><b><c x=\"a value longer than fifteen\"/></b></a></part>";
  }
  text += "</root>";
  for (int threads : {2, 3}) {
    ZovaTag* root = ParseWhole(text).release();
    ASSERT_NE(root, nullptr);
    std::vector<std::vector<ZovaTag*>> groups = DetachInGroups(root, threads);
    std::vector<std::thread> workers;
    for (std::vector<ZovaTag*>& group : groups) {
      workers.emplace_back([&group] {
        for (ZovaTag* part : group) {
          EXPECT_EQ(bkGetZovaTagSubTagCount(part), 41);
          bkDeleteZovaTag(part);
        }
      });
    }
    bkDeleteZovaTag(root);
    for (std::thread& worker : workers) worker.join();
  }
}

TEST(DocumentPartsOnThreads, PartsMovedIntoTreesOfTheirOwn) {
  // A part added under a tag of another tree travels with it; the two trees
  // are then used on two threads.
  ZovaTag* root = ParseWhole(Document(200)).release();
  ASSERT_NE(root, nullptr);
  ZovaTag* other = bkCreateZovaTag("other");
  while (bkGetZovaTagSubTagCount(root) > 100) {
    ASSERT_NE(bkAddZovaTagSubTag(other, -1, bkGetZovaTagSubTag(root, 0, 0)), nullptr);
  }
  std::thread worker([other] { bkDeleteZovaTag(other); });
  bkDeleteZovaTag(root);
  worker.join();
}

// A document whose tags bear names and values of every length around what
// they hold inline, the longer ones stored once per slab beside the tags that
// bear them; tags with few attributes (kept behind the tag) and with more
// (a block of their own); enough tags to fill many slabs.
std::string NamedDocument(int parts) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::string text = "<root>";
  for (int i = 0; i < parts; ++i) {
    const std::string name =
        letters.substr(static_cast<std::size_t>(i % 17), static_cast<std::size_t>(3 + i % 9));
    text += "<" + name;
    // Values short and long: a long one is kept behind its tag's record
    // when it can be.
    for (int j = 0; j < i % 7; ++j)
      text += " " + letters.substr(static_cast<std::size_t>(j), 4 + (i + j) % 9) + "=\"" +
              letters.substr(0, static_cast<std::size_t>((i + j) % 26)) + "v\"";
    text += ">" + letters.substr(0, static_cast<std::size_t>(i % 26)) + "text<" + name + "/></" + name + ">";
  }
  return text + "</root>";
}

TEST(DocumentPartsOnThreads, KeptPartsKeepTheirNames) {
  // Parts kept from a document, and copies of them, read every name after
  // the rest of the document, and then the parts, are gone on other threads.
  // Few are kept, so that most slabs go with the rest.
  ZovaTag* root = ParseWhole(NamedDocument(600)).release();
  ASSERT_NE(root, nullptr);
  std::vector<ZovaTag*> kept;
  std::vector<std::string> outlines;
  for (int i = bkGetZovaTagSubTagCount(root) - 1; i >= 0; i -= 41) {
    ZovaTag* const part = bkGetZovaTagSubTag(root, i, 1);
    // A list grown through the exports moves its entries to a block of
    // their own; their names stay where they were.
    ASSERT_EQ(bkAddZovaTagAttr(part, "added-later-with-a-long-name", "1"), 1);
    kept.push_back(part);
    outlines.push_back(test_support::Outline(part));
  }
  std::thread freeRest([root] { bkDeleteZovaTag(root); });
  freeRest.join();
  std::vector<ZovaTag*> copies;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(test_support::Outline(kept[i]), outlines[i]);
    copies.push_back(bkCloneZovaTag(kept[i]));
  }
  std::thread freeKept([&kept] {
    for (ZovaTag* part : kept) bkDeleteZovaTag(part);
  });
  freeKept.join();
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(test_support::Outline(copies[i]), outlines[i]);
    bkDeleteZovaTag(copies[i]);
  }
}

}  // namespace
