// The sub-tag list: counting, fetching, inserting, moving,
// detaching, deleting and clearing children, and the four tree rules that
// every call keeps:
//   1. a tag is held by at most one list, and at most once in it;
//   2. a tag's parent is the tag whose list holds it, null when none does;
//   3. no tag is below itself;
//   4. no list holds a null pointer.
// Everything runs under the sanitizers too, so a freed tag touched again, or
// one left behind, fails the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "bkZova.h"
#include "support/documents.h"
#include "support/tree_walk.h"

namespace {

// ---- Helpers -------------------------------------------------------------

ZovaTag* Make(const char* name) {
  ZovaTag* tag = bkCreateZovaTag(name);
  EXPECT_NE(tag, nullptr) << name;
  return tag;
}

// Appends a new tag named `name` as the last child of `holder`.
ZovaTag* Append(ZovaTag* holder, const char* name) {
  ZovaTag* child = Make(name);
  EXPECT_EQ(bkAddZovaTagSubTag(holder, bkGetZovaTagSubTagCount(holder), child), child);
  return child;
}

std::vector<ZovaTag*> Children(ZovaTag* tag) {
  std::vector<ZovaTag*> children;
  const int count = bkGetZovaTagSubTagCount(tag);
  for (int i = 0; i < count; ++i) children.push_back(bkGetZovaTagSubTag(tag, i, 0));
  return children;
}

// The names of the children, joined by commas: "a,b,c".
std::string ChildNames(ZovaTag* tag) {
  std::string names;
  for (ZovaTag* child : Children(tag)) {
    if (!names.empty()) names += ',';
    names += child == nullptr ? "<null>" : bkGetZovaTagName(child);
  }
  return names;
}

// Checks the four rules over the tree below `root` (and `root`'s own place in
// its holder, if any) without recursion: every entry is non-null, names the
// tag that lists it as its parent, and is met once only in the whole walk; the
// parent chain above `root` ends at a root and meets no tag of the subtree.
// `tagCount`, when given, receives the number of tags of the subtree.
::testing::AssertionResult TreeIsSound(ZovaTag* root, std::size_t* tagCount = nullptr) {
  if (root == nullptr) return ::testing::AssertionFailure() << "null root";
  std::unordered_set<ZovaTag*> above;
  for (ZovaTag* up = bkGetZovaTagParentTag(root); up != nullptr; up = bkGetZovaTagParentTag(up)) {
    if (!above.insert(up).second)
      return ::testing::AssertionFailure() << "the parent chain above the root loops";
    if (up == root) return ::testing::AssertionFailure() << "the root is above itself";
  }
  if (ZovaTag* holder = bkGetZovaTagParentTag(root)) {
    int held = 0;
    for (ZovaTag* child : Children(holder)) held += child == root ? 1 : 0;
    if (held != 1) return ::testing::AssertionFailure() << "the root's holder lists it " << held << " times";
  }
  std::unordered_set<ZovaTag*> seen{root};
  std::vector<ZovaTag*> pending{root};
  while (!pending.empty()) {
    ZovaTag* tag = pending.back();
    pending.pop_back();
    const int count = bkGetZovaTagSubTagCount(tag);
    if (count < 0) return ::testing::AssertionFailure() << "negative count";
    for (int i = 0; i < count; ++i) {
      ZovaTag* child = bkGetZovaTagSubTag(tag, i, 0);
      if (child == nullptr) return ::testing::AssertionFailure() << "null entry at " << i;
      if (bkGetZovaTagParentTag(child) != tag)
        return ::testing::AssertionFailure()
               << "entry " << i << " of " << bkGetZovaTagName(tag) << " names another parent";
      if (!seen.insert(child).second || above.count(child) != 0)
        return ::testing::AssertionFailure() << "tag " << bkGetZovaTagName(child) << " is met twice";
      pending.push_back(child);
    }
    if (bkGetZovaTagSubTag(tag, count, 0) != nullptr)
      return ::testing::AssertionFailure() << "an entry past the count";
  }
  if (tagCount != nullptr) *tagCount = seen.size();
  return ::testing::AssertionSuccess();
}

// Every tag of a tree in depth-first order, with its parent and its count:
// two equal snapshots mean the same tags in the same shape.
using Snapshot = std::vector<std::tuple<ZovaTag*, ZovaTag*, int>>;

Snapshot Snap(ZovaTag* root) {
  Snapshot snapshot;
  test_support::ForEachTag(root, [&](ZovaTag* tag, int) {
    snapshot.emplace_back(tag, bkGetZovaTagParentTag(tag), bkGetZovaTagSubTagCount(tag));
  });
  return snapshot;
}

// ---- Counting and fetching ----------------------------------------------

TEST(SubTagList, NewTagAndNullHandle) {
  ZovaTag* tag = Make("t");
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
  for (int index : {0, 1, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(bkGetZovaTagSubTag(tag, index, 0), nullptr) << index;
    EXPECT_EQ(bkGetZovaTagSubTag(tag, index, 1), nullptr) << index;
  }
  ZovaTag* child = Make("c");
  EXPECT_EQ(bkGetZovaTagSubTagCount(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagSubTag(nullptr, 0, 0), nullptr);
  EXPECT_EQ(bkGetZovaTagSubTag(nullptr, 0, 1), nullptr);
  EXPECT_EQ(bkAddZovaTagSubTag(nullptr, 0, child), nullptr);
  EXPECT_EQ(bkDelZovaTagSubTag(nullptr, child), 0);
  EXPECT_EQ(bkClearZovaTagSubTag(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(child), nullptr);  // untouched
  // A null child is refused and changes nothing.
  EXPECT_EQ(bkAddZovaTagSubTag(tag, 0, nullptr), nullptr);
  EXPECT_EQ(bkDelZovaTagSubTag(tag, nullptr), 0);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
  EXPECT_EQ(bkClearZovaTagSubTag(tag), 1);  // empty already
  bkDeleteZovaTag(child);
  bkDeleteZovaTag(tag);
}

TEST(SubTagList, FetchOutOfRangeChangesNothing) {
  ZovaTag* tag = Make("t");
  Append(tag, "a");
  Append(tag, "b");
  Append(tag, "c");
  const Snapshot before = Snap(tag);
  // The count itself, one past it, and negative values (very large unsigned).
  for (int index : {3, 4, -1, -3, INT_MIN, INT_MAX}) {
    for (int detach : {0, 1, -1}) {
      EXPECT_EQ(bkGetZovaTagSubTag(tag, index, detach), nullptr) << index << " " << detach;
      EXPECT_EQ(Snap(tag), before) << index << " " << detach;
    }
  }
  bkDeleteZovaTag(tag);
}

TEST(SubTagList, FetchGivesTheSameHandleEveryTime) {
  ZovaTag* tag = Make("t");
  ZovaTag* a = Append(tag, "a");
  ZovaTag* b = Append(tag, "b");
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), a);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), a);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 1, 0), b);
  EXPECT_EQ(bkGetZovaTagParentTag(bkGetZovaTagSubTag(tag, 0, 0)), tag);
  const char* name = bkGetZovaTagName(a);
  ZovaTag* other = Make("other");
  EXPECT_EQ(bkAddZovaTagSubTag(other, 0, a), a);  // moving keeps the handle
  EXPECT_EQ(bkGetZovaTagSubTag(other, 0, 0), a);
  EXPECT_EQ(bkGetZovaTagName(a), name);
  EXPECT_EQ(bkGetZovaTagSubTag(other, 0, 1), a);  // so does detaching
  EXPECT_EQ(bkGetZovaTagName(a), name);
  EXPECT_EQ(bkAddZovaTagSubTag(tag, 0, a), a);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), a);
  EXPECT_TRUE(TreeIsSound(tag));
  bkDeleteZovaTag(other);
  bkDeleteZovaTag(tag);
}

TEST(SubTagList, DetachTheMiddleOfThree) {
  ZovaTag* tag = Make("t");
  ZovaTag* a = Append(tag, "a");
  ZovaTag* b = Append(tag, "b");
  ZovaTag* c = Append(tag, "c");
  ZovaTag* below = Append(b, "below");
  ZovaTag* deeper = Append(below, "deeper");
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 1, 1), b);
  EXPECT_EQ(bkGetZovaTagParentTag(b), nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 2);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), a);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 1, 0), c);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 2, 0), nullptr);
  // The detached child keeps its whole subtree.
  ASSERT_EQ(bkGetZovaTagSubTagCount(b), 1);
  EXPECT_EQ(bkGetZovaTagSubTag(b, 0, 0), below);
  EXPECT_EQ(bkGetZovaTagParentTag(below), b);
  EXPECT_EQ(bkGetZovaTagSubTag(below, 0, 0), deeper);
  EXPECT_EQ(bkGetZovaTagParentTag(deeper), below);
  EXPECT_TRUE(TreeIsSound(tag));
  EXPECT_TRUE(TreeIsSound(b));
  bkDeleteZovaTag(b);
  EXPECT_EQ(ChildNames(tag), "a,c");
  bkDeleteZovaTag(tag);
}

// ---- Adding: positions -----------------------------------------------------

TEST(SubTagList, AddToAnEmptyListAtAnyPosition) {
  for (int position : {0, 1, 5, -1, INT_MIN, INT_MAX}) {
    ZovaTag* tag = Make("t");
    ZovaTag* child = Make("c");
    EXPECT_EQ(bkAddZovaTagSubTag(tag, position, child), child) << position;
    EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 1) << position;
    EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), child) << position;
    EXPECT_EQ(bkGetZovaTagParentTag(child), tag) << position;
    EXPECT_TRUE(TreeIsSound(tag));
    bkDeleteZovaTag(tag);
  }
}

TEST(SubTagList, AddAtEachPositionOfAListOfTwo) {
  struct Case {
    int position;
    const char* order;
  };
  const std::vector<Case> table = {
      {0, "x,a,b"},        // first
      {1, "a,x,b"},        // between
      {2, "a,b,x"},        // equal to the count: appends
      {3, "a,b,x"},        // past the end: appends
      {100, "a,b,x"},      // far past the end
      {-1, "a,b,x"},       // negative: very large unsigned, appends
      {-2, "a,b,x"},       //
      {INT_MIN, "a,b,x"},  // 0x80000000 unsigned
      {INT_MAX, "a,b,x"},  //
  };
  for (const Case& entry : table) {
    ZovaTag* tag = Make("t");
    ZovaTag* a = Append(tag, "a");
    ZovaTag* b = Append(tag, "b");
    ZovaTag* x = Make("x");
    EXPECT_EQ(bkAddZovaTagSubTag(tag, entry.position, x), x) << entry.position;
    EXPECT_EQ(ChildNames(tag), entry.order) << entry.position;
    EXPECT_EQ(bkGetZovaTagParentTag(x), tag);
    EXPECT_EQ(bkGetZovaTagParentTag(a), tag);
    EXPECT_EQ(bkGetZovaTagParentTag(b), tag);
    EXPECT_TRUE(TreeIsSound(tag));
    bkDeleteZovaTag(tag);
  }
}

TEST(SubTagList, AlreadyPresentChildIsReturnedUnchangedAtAnyPosition) {
  for (int which = 0; which < 3; ++which) {
    for (int position : {0, 1, 2, 3, 4, -1, INT_MIN, INT_MAX}) {
      ZovaTag* tag = Make("t");
      Append(tag, "a");
      Append(tag, "b");
      Append(tag, "c");
      Append(bkGetZovaTagSubTag(tag, which, 0), "below");
      const Snapshot before = Snap(tag);
      ZovaTag* child = bkGetZovaTagSubTag(tag, which, 0);
      EXPECT_EQ(bkAddZovaTagSubTag(tag, position, child), child) << which << " at " << position;
      EXPECT_EQ(Snap(tag), before) << which << " at " << position;
      EXPECT_EQ(ChildNames(tag), "a,b,c");
      bkDeleteZovaTag(tag);
    }
  }
}

TEST(SubTagList, TheBuilderPatternAppendsInOrder) {
  // The document builder adds at the position equal to the current count.
  ZovaTag* tag = Make("t");
  std::vector<ZovaTag*> made;
  for (int i = 0; i < 10; ++i) {
    ZovaTag* child = Make(std::to_string(i).c_str());
    made.push_back(child);
    EXPECT_EQ(bkAddZovaTagSubTag(tag, i, child), child);
  }
  EXPECT_EQ(Children(tag), made);
  EXPECT_TRUE(TreeIsSound(tag));
  bkDeleteZovaTag(tag);
}

// ---- Adding: refusals ------------------------------------------------------

TEST(SubTagList, RefusesTheTagItself) {
  for (bool withChildren : {false, true}) {
    for (int position : {0, 1, -1}) {
      ZovaTag* holder = Make("holder");
      ZovaTag* tag = Append(holder, "tag");
      if (withChildren) Append(tag, "kid");
      const Snapshot before = Snap(holder);
      EXPECT_EQ(bkAddZovaTagSubTag(tag, position, tag), nullptr) << withChildren << position;
      EXPECT_EQ(Snap(holder), before);
      EXPECT_TRUE(TreeIsSound(holder));
      bkDeleteZovaTag(holder);
    }
  }
  ZovaTag* lone = Make("lone");
  EXPECT_EQ(bkAddZovaTagSubTag(lone, 0, lone), nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(lone), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(lone), nullptr);
  bkDeleteZovaTag(lone);
}

TEST(SubTagList, RefusesEveryAncestor) {
  // root > a > b > c > d, with siblings at each level; the root itself is
  // held by `top`, so a refused ancestor that has a holder must stay there.
  for (int position : {0, 1, -1}) {
    ZovaTag* top = Make("top");
    Append(top, "before");
    ZovaTag* root = Append(top, "root");
    Append(top, "after");
    ZovaTag* a = Append(root, "a");
    Append(root, "a2");
    ZovaTag* b = Append(a, "b");
    ZovaTag* c = Append(b, "c");
    Append(b, "c2");
    ZovaTag* d = Append(c, "d");
    const Snapshot before = Snap(top);
    for (ZovaTag* ancestor : {top, root, a, b, c}) {
      EXPECT_EQ(bkAddZovaTagSubTag(d, position, ancestor), nullptr) << bkGetZovaTagName(ancestor);
      EXPECT_EQ(Snap(top), before) << bkGetZovaTagName(ancestor);
    }
    for (ZovaTag* ancestor : {top, root, a, b}) {
      EXPECT_EQ(bkAddZovaTagSubTag(c, position, ancestor), nullptr) << bkGetZovaTagName(ancestor);
      EXPECT_EQ(Snap(top), before);
    }
    EXPECT_EQ(bkAddZovaTagSubTag(a, position, root), nullptr);
    EXPECT_EQ(bkAddZovaTagSubTag(root, position, top), nullptr);
    EXPECT_EQ(Snap(top), before);
    EXPECT_TRUE(TreeIsSound(top));
    bkDeleteZovaTag(top);
  }
}

// ---- Adding: moves ---------------------------------------------------------

TEST(SubTagList, MovesAChildHeldByAnotherTag) {
  struct Case {
    int position;
    const char* newOrder;
  };
  const std::vector<Case> table = {{0, "x,p,q"}, {1, "p,x,q"}, {2, "p,q,x"}, {-1, "p,q,x"}, {9, "p,q,x"}};
  for (const Case& entry : table) {
    ZovaTag* from = Make("from");
    ZovaTag* a = Append(from, "a");
    ZovaTag* x = Append(from, "x");
    ZovaTag* b = Append(from, "b");
    ZovaTag* y = Append(x, "y");
    ZovaTag* z = Append(y, "z");
    ZovaTag* y2 = Append(x, "y2");
    bkSetZovaTagAttr(x, "k", "v");
    bkSetZovaTagValue(x, "text");
    ZovaTag* to = Make("to");
    Append(to, "p");
    Append(to, "q");

    EXPECT_EQ(bkAddZovaTagSubTag(to, entry.position, x), x) << entry.position;
    // The former holder closes up.
    EXPECT_EQ(bkGetZovaTagSubTagCount(from), 2);
    EXPECT_EQ(bkGetZovaTagSubTag(from, 0, 0), a);
    EXPECT_EQ(bkGetZovaTagSubTag(from, 1, 0), b);
    // The new holder has it at the position asked for.
    EXPECT_EQ(ChildNames(to), entry.newOrder) << entry.position;
    EXPECT_EQ(bkGetZovaTagParentTag(x), to);
    // The subtree travelled with it, untouched.
    EXPECT_EQ(Children(x), (std::vector<ZovaTag*>{y, y2}));
    EXPECT_EQ(bkGetZovaTagParentTag(y), x);
    EXPECT_EQ(bkGetZovaTagParentTag(y2), x);
    EXPECT_EQ(Children(y), std::vector<ZovaTag*>{z});
    EXPECT_EQ(bkGetZovaTagParentTag(z), y);
    EXPECT_STREQ(bkGetZovaTagValue(x), "text");
    EXPECT_STREQ(bkGetZovaTagAttr(x, "k"), "v");
    std::size_t fromTags = 0, toTags = 0;
    EXPECT_TRUE(TreeIsSound(from, &fromTags));
    EXPECT_TRUE(TreeIsSound(to, &toTags));
    EXPECT_EQ(fromTags, 3u);
    EXPECT_EQ(toTags, 7u);
    bkDeleteZovaTag(from);
    EXPECT_EQ(bkGetZovaTagName(z), std::string("z"));  // still alive under `to`
    bkDeleteZovaTag(to);
  }
}

TEST(SubTagList, MovesALeafAndMovesBack) {
  ZovaTag* one = Make("one");
  ZovaTag* two = Make("two");
  ZovaTag* leaf = Append(one, "leaf");
  Append(one, "other");
  EXPECT_EQ(bkAddZovaTagSubTag(two, 0, leaf), leaf);
  EXPECT_EQ(ChildNames(one), "other");
  EXPECT_EQ(ChildNames(two), "leaf");
  EXPECT_EQ(bkAddZovaTagSubTag(one, 0, leaf), leaf);
  EXPECT_EQ(ChildNames(one), "leaf,other");
  EXPECT_EQ(bkGetZovaTagSubTagCount(two), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(leaf), one);
  EXPECT_TRUE(TreeIsSound(one));
  EXPECT_TRUE(TreeIsSound(two));
  bkDeleteZovaTag(one);
  bkDeleteZovaTag(two);
}

TEST(SubTagList, MovesASiblingsChildAndAWholeTreeUnderAnotherTree) {
  // Within one tree: root > [a > [x > [w]], b]; x goes under b.
  ZovaTag* root = Make("root");
  ZovaTag* a = Append(root, "a");
  ZovaTag* b = Append(root, "b");
  ZovaTag* x = Append(a, "x");
  ZovaTag* w = Append(x, "w");
  EXPECT_EQ(bkAddZovaTagSubTag(b, 0, x), x);
  EXPECT_EQ(bkGetZovaTagSubTagCount(a), 0);
  EXPECT_EQ(Children(b), std::vector<ZovaTag*>{x});
  EXPECT_EQ(bkGetZovaTagParentTag(x), b);
  EXPECT_EQ(bkGetZovaTagParentTag(w), x);
  EXPECT_TRUE(TreeIsSound(root));
  // A whole other tree, root with children, goes under a leaf of this one.
  ZovaTag* other = Make("other");
  ZovaTag* o1 = Append(other, "o1");
  Append(o1, "o2");
  EXPECT_EQ(bkAddZovaTagSubTag(w, 0, other), other);
  EXPECT_EQ(bkGetZovaTagParentTag(other), w);
  std::size_t count = 0;
  EXPECT_TRUE(TreeIsSound(root, &count));
  EXPECT_EQ(count, 8u);
  bkDeleteZovaTag(root);
}

TEST(SubTagList, MovesAGrandchildUp) {
  for (int position : {0, 1, 2, -1}) {
    // root > [a > [g > [gg], h], b]
    ZovaTag* root = Make("root");
    ZovaTag* a = Append(root, "a");
    ZovaTag* b = Append(root, "b");
    ZovaTag* g = Append(a, "g");
    ZovaTag* h = Append(a, "h");
    ZovaTag* gg = Append(g, "gg");
    EXPECT_EQ(bkAddZovaTagSubTag(root, position, g), g) << position;
    const char* expected = position == 0 ? "g,a,b" : position == 1 ? "a,g,b" : "a,b,g";
    EXPECT_EQ(ChildNames(root), expected) << position;
    EXPECT_EQ(Children(a), std::vector<ZovaTag*>{h});
    EXPECT_EQ(bkGetZovaTagParentTag(g), root);
    EXPECT_EQ(bkGetZovaTagParentTag(gg), g);
    EXPECT_EQ(bkGetZovaTagParentTag(b), root);
    EXPECT_TRUE(TreeIsSound(root));
    // A great-grandchild (a leaf) moves up two levels.
    EXPECT_EQ(bkAddZovaTagSubTag(root, 0, gg), gg);
    EXPECT_EQ(bkGetZovaTagSubTagCount(g), 0);
    EXPECT_EQ(bkGetZovaTagSubTag(root, 0, 0), gg);
    EXPECT_EQ(bkGetZovaTagParentTag(gg), root);
    std::size_t count = 0;
    EXPECT_TRUE(TreeIsSound(root, &count));
    EXPECT_EQ(count, 6u);
    bkDeleteZovaTag(root);
  }
}

TEST(SubTagList, MovesADeepDescendantWithChildrenUp) {
  // A descendant that has children passes the ancestor walk (it is below the
  // tag, not above it) and moves up.
  ZovaTag* root = Make("root");
  ZovaTag* tip = root;
  std::vector<ZovaTag*> chain{root};
  for (int i = 0; i < 6; ++i) chain.push_back(tip = Append(tip, ("l" + std::to_string(i)).c_str()));
  ZovaTag* moved = chain[3];
  ZovaTag* formerHolder = chain[2];
  EXPECT_EQ(bkAddZovaTagSubTag(chain[1], 0, moved), moved);
  EXPECT_EQ(bkGetZovaTagSubTagCount(formerHolder), 0);
  // chain[i] is named "l(i-1)": chain[3] ("l2") now comes before chain[2].
  EXPECT_EQ(ChildNames(chain[1]), "l2,l1");
  EXPECT_EQ(bkGetZovaTagParentTag(moved), chain[1]);
  EXPECT_EQ(bkGetZovaTagParentTag(chain[4]), moved);
  EXPECT_TRUE(TreeIsSound(root));
  bkDeleteZovaTag(root);
}

// ---- Deleting ----------------------------------------------------------------

TEST(SubTagList, DeleteRefusesWhatIsNotADirectChild) {
  ZovaTag* tag = Make("tag");
  ZovaTag* child = Append(tag, "child");
  ZovaTag* grandchild = Append(child, "grandchild");
  ZovaTag* stranger = Make("stranger");
  ZovaTag* elsewhere = Make("elsewhere");
  ZovaTag* elsewhereChild = Append(elsewhere, "elsewhereChild");
  ZovaTag* holder = Make("holder");
  EXPECT_EQ(bkAddZovaTagSubTag(holder, 0, tag), tag);
  const Snapshot before = Snap(holder);
  const Snapshot elsewhereBefore = Snap(elsewhere);
  for (ZovaTag* notChild : {grandchild, stranger, elsewhereChild, elsewhere, tag, holder}) {
    EXPECT_EQ(bkDelZovaTagSubTag(tag, notChild), 0) << bkGetZovaTagName(notChild);
    EXPECT_EQ(Snap(holder), before);
    EXPECT_EQ(Snap(elsewhere), elsewhereBefore);
  }
  EXPECT_EQ(bkDelZovaTagSubTag(holder, child), 0);  // a grandchild of holder
  EXPECT_EQ(bkDelZovaTagSubTag(child, tag), 0);     // its parent
  EXPECT_EQ(Snap(holder), before);
  // Nothing was freed: every tag is still readable (the sanitizer would
  // catch a freed one), and each is freed once below.
  for (ZovaTag* alive : {tag, child, grandchild, stranger, elsewhere, elsewhereChild, holder})
    EXPECT_NE(bkGetZovaTagName(alive), nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(stranger), nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(elsewhereChild), elsewhere);
  EXPECT_TRUE(TreeIsSound(holder));
  EXPECT_TRUE(TreeIsSound(elsewhere));
  bkDeleteZovaTag(stranger);
  bkDeleteZovaTag(elsewhere);
  bkDeleteZovaTag(holder);
}

TEST(SubTagList, DeleteADirectChildFreesItsSubtree) {
  ZovaTag* tag = Make("tag");
  ZovaTag* a = Append(tag, "a");
  ZovaTag* b = Append(tag, "b");
  ZovaTag* c = Append(tag, "c");
  ZovaTag* below = Append(b, "below");
  Append(below, "deeper");
  bkSetZovaTagAttr(below, "k", "v");
  EXPECT_EQ(bkDelZovaTagSubTag(tag, b), 1);  // the leak checker sees the subtree go
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 2);
  EXPECT_EQ(Children(tag), (std::vector<ZovaTag*>{a, c}));
  EXPECT_EQ(bkDelZovaTagSubTag(tag, a), 1);
  EXPECT_EQ(bkDelZovaTagSubTag(tag, c), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
  EXPECT_TRUE(TreeIsSound(tag));
  bkDeleteZovaTag(tag);
}

TEST(SubTagList, DeletingAHeldTagTakesItOutOfItsHolder) {
  ZovaTag* tag = Make("tag");
  ZovaTag* a = Append(tag, "a");
  ZovaTag* b = Append(tag, "b");
  ZovaTag* c = Append(tag, "c");
  Append(b, "below");
  bkDeleteZovaTag(b);
  EXPECT_EQ(Children(tag), (std::vector<ZovaTag*>{a, c}));
  EXPECT_TRUE(TreeIsSound(tag));
  bkDeleteZovaTag(tag);
}

// ---- Clearing ------------------------------------------------------------------

TEST(SubTagList, ClearFreesSubtreesAndLeavesTheTagItself) {
  ZovaTag* holder = Make("holder");
  ZovaTag* tag = Append(holder, "tag");
  bkSetZovaTagValue(tag, "some text");
  bkSetZovaTagAttr(tag, "k1", "v1");
  bkSetZovaTagAttr(tag, "k2", "v2");
  const char* name = bkGetZovaTagName(tag);
  const char* value = bkGetZovaTagValue(tag);
  const char* attr = bkGetZovaTagAttrValue(tag, 1);
  for (int i = 0; i < 3; ++i) {
    ZovaTag* child = Append(tag, "child");
    ZovaTag* below = Append(child, "below");
    Append(below, "deeper");
    Append(child, "second");
    bkSetZovaTagAttr(below, "a", "b");
  }
  EXPECT_EQ(bkClearZovaTagSubTag(tag), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), nullptr);
  EXPECT_EQ(bkGetZovaTagName(tag), name);
  EXPECT_STREQ(name, "tag");
  EXPECT_EQ(bkGetZovaTagValue(tag), value);
  EXPECT_STREQ(value, "some text");
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 2);
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 1), attr);
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "k1"), "v1");
  EXPECT_EQ(bkGetZovaTagParentTag(tag), holder);
  EXPECT_EQ(bkGetZovaTagSubTag(holder, 0, 0), tag);
  EXPECT_EQ(bkClearZovaTagSubTag(tag), 1);  // already empty
  // The list can be filled again.
  ZovaTag* again = Append(tag, "again");
  EXPECT_EQ(bkGetZovaTagParentTag(again), tag);
  EXPECT_TRUE(TreeIsSound(holder));
  // Clearing the holder leaves nothing behind either.
  EXPECT_EQ(bkClearZovaTagSubTag(holder), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(holder), 0);
  bkDeleteZovaTag(holder);
}

TEST(SubTagList, ClearLeavesOtherTreesAlone) {
  ZovaTag* tag = Make("tag");
  Append(Append(tag, "a"), "b");
  ZovaTag* other = Make("other");
  ZovaTag* kept = Append(other, "kept");
  EXPECT_EQ(bkClearZovaTagSubTag(tag), 1);
  EXPECT_EQ(Children(other), std::vector<ZovaTag*>{kept});
  EXPECT_EQ(bkGetZovaTagParentTag(kept), other);
  bkDeleteZovaTag(tag);
  bkDeleteZovaTag(other);
}

// ---- A mixed sequence, with the rules checked after each step ------------------

TEST(SubTagList, RulesHoldThroughAMixedSequence) {
  ZovaTag* r1 = Make("r1");
  ZovaTag* r2 = Make("r2");
  std::vector<ZovaTag*> tags;
  for (int i = 0; i < 12; ++i)
    tags.push_back(Append(i % 2 == 0 ? r1 : r2, ("t" + std::to_string(i)).c_str()));
  // Deterministic pseudo-random adds between all pairs, refused or not.
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
  const std::vector<ZovaTag*> all = [&] {
    std::vector<ZovaTag*> v = tags;
    v.push_back(r1);
    v.push_back(r2);
    return v;
  }();
  int accepted = 0, refused = 0;
  for (int step = 0; step < 2000; ++step) {
    ZovaTag* target = all[next() % all.size()];
    ZovaTag* child = all[next() % all.size()];
    const int position = static_cast<int>(next() % 6) - 1;
    auto topOf = [](ZovaTag* t) {
      while (bkGetZovaTagParentTag(t) != nullptr) t = bkGetZovaTagParentTag(t);
      return t;
    };
    const Snapshot targetTree = Snap(topOf(target));
    const Snapshot childTree = Snap(topOf(child));
    ZovaTag* result = bkAddZovaTagSubTag(target, position, child);
    if (result == nullptr) {
      ++refused;
      ASSERT_EQ(Snap(topOf(target)), targetTree);  // a refused add changes nothing
      ASSERT_EQ(Snap(topOf(child)), childTree);
    } else {
      ++accepted;
      ASSERT_EQ(result, child);
      ASSERT_EQ(bkGetZovaTagParentTag(child), target);
    }
    if (step % 7 == 0 && bkGetZovaTagSubTagCount(target) > 0) {
      // Detach a child and put it back somewhere.
      ZovaTag* detached = bkGetZovaTagSubTag(target, 0, 1);
      ASSERT_EQ(bkGetZovaTagParentTag(detached), nullptr);
      ASSERT_EQ(bkAddZovaTagSubTag(target, position, detached), detached);
    }
    // The trees hold every tag once: summed over the distinct roots, the
    // sizes come to the number of tags.
    std::unordered_set<ZovaTag*> roots;
    for (ZovaTag* t : all) {
      ZovaTag* up = t;
      while (bkGetZovaTagParentTag(up) != nullptr) up = bkGetZovaTagParentTag(up);
      roots.insert(up);
    }
    std::size_t total = 0;
    for (ZovaTag* root : roots) {
      std::size_t n = 0;
      ASSERT_TRUE(TreeIsSound(root, &n));
      total += n;
    }
    ASSERT_EQ(total, all.size());
  }
  EXPECT_GT(accepted, 100);  // the sequence exercised both outcomes
  EXPECT_GT(refused, 100);
  // Any tag may now sit inside any other: find the roots first, then free them.
  std::vector<ZovaTag*> roots;
  for (ZovaTag* t : all) {
    if (bkGetZovaTagParentTag(t) == nullptr) roots.push_back(t);
  }
  for (ZovaTag* t : roots) bkDeleteZovaTag(t);
}

// ---- Parsed and cloned lists ----------------------------------------------------

// A parser and a clone give each list exactly its children; every edit
// afterwards works on them as on a list built call by call, and a tag of
// such a tree is freed alone or with its holder, in any order.
TEST(SubTagList, ParsedAndClonedListsEditLikeCreatedOnes) {
  const std::string document = "<r><a><x/><y/><z/></a><b><only/></b><c/><d><p/><q/></d><e><m/><n/></e></r>";
  // Freed by hand below, in an order of the test's own.
  ZovaTag* parsed = test_support::ParseWhole(document).release();
  ASSERT_NE(parsed, nullptr);
  ZovaTag* cloned = bkCloneZovaTag(parsed);
  ASSERT_NE(cloned, nullptr);
  for (ZovaTag* root : {parsed, cloned}) {
    SCOPED_TRACE(root == parsed ? "parsed" : "cloned");
    ZovaTag* a = bkGetZovaTagSubTag(root, 0, 0);
    ZovaTag* b = bkGetZovaTagSubTag(root, 1, 0);
    ZovaTag* c = bkGetZovaTagSubTag(root, 2, 0);
    ZovaTag* d = bkGetZovaTagSubTag(root, 3, 0);
    ZovaTag* e = bkGetZovaTagSubTag(root, 4, 0);
    // Shrunk, then grown past the children it was made with.
    EXPECT_EQ(bkDelZovaTagSubTag(a, bkGetZovaTagSubTag(a, 1, 0)), 1);
    EXPECT_EQ(ChildNames(a), "x,z");
    EXPECT_NE(bkAddZovaTagSubTag(a, 0, Make("w")), nullptr);
    EXPECT_NE(bkAddZovaTagSubTag(a, 2, Make("y2")), nullptr);
    for (const char* name : {"t1", "t2", "t3", "t4"}) Append(a, name);
    EXPECT_EQ(ChildNames(a), "w,x,y2,z,t1,t2,t3,t4");
    // The one child held in the list itself, joined by a second.
    Append(b, "second");
    EXPECT_EQ(ChildNames(b), "only,second");
    // Emptied child by child, then refilled; cleared, then refilled.
    EXPECT_EQ(bkDelZovaTagSubTag(d, bkGetZovaTagSubTag(d, 1, 0)), 1);
    EXPECT_EQ(bkDelZovaTagSubTag(d, bkGetZovaTagSubTag(d, 0, 0)), 1);
    EXPECT_EQ(bkGetZovaTagSubTagCount(d), 0);
    Append(d, "again");
    EXPECT_EQ(ChildNames(d), "again");
    EXPECT_EQ(bkClearZovaTagSubTag(e), 1);
    Append(e, "f1");
    Append(e, "f2");
    EXPECT_EQ(ChildNames(e), "f1,f2");
    // Moved between lists of the tree, and a parsed leaf freed alone.
    ZovaTag* moved = bkGetZovaTagSubTag(a, 1, 0);
    EXPECT_EQ(bkAddZovaTagSubTag(b, 0, moved), moved);
    EXPECT_EQ(ChildNames(a), "w,y2,z,t1,t2,t3,t4");
    EXPECT_EQ(ChildNames(b), "x,only,second");
    bkDeleteZovaTag(c);
    EXPECT_EQ(ChildNames(root), "a,b,d,e");
    EXPECT_TRUE(TreeIsSound(root));
    // A copy of the edited tree is the same tree.
    ZovaTag* copy = bkCloneZovaTag(a);
    EXPECT_EQ(ChildNames(copy), ChildNames(a));
    bkDeleteZovaTag(copy);
  }
  // A subtree taken out and freed after its former tree.
  ZovaTag* kept = bkGetZovaTagSubTag(parsed, 0, 1);
  ASSERT_NE(kept, nullptr);
  bkDeleteZovaTag(parsed);
  bkDeleteZovaTag(cloned);
  EXPECT_EQ(ChildNames(kept), "w,y2,z,t1,t2,t3,t4");
  bkDeleteZovaTag(kept);
}

// ---- Cost: a million children, a million levels --------------------------------
// The bound is the test's timeout (generous): it only catches quadratic work
// or a recursion that overflows the stack. Nothing here measures speed.

constexpr int kMillion = 1000000;

TEST(SubTagListCost, AppendsAMillionChildrenOneByOneAtTheCount) {
  ZovaTag* tag = Make("wide");
  std::vector<ZovaTag*> made;
  made.reserve(kMillion);
  for (int i = 0; i < kMillion; ++i) {
    ZovaTag* child = bkCreateZovaTag("c");
    made.push_back(child);
    ASSERT_EQ(bkAddZovaTagSubTag(tag, i, child), child);
  }
  ASSERT_EQ(bkGetZovaTagSubTagCount(tag), kMillion);
  for (int i = 0; i < kMillion; ++i)
    ASSERT_EQ(bkGetZovaTagSubTag(tag, i, 0), made[static_cast<std::size_t>(i)]);
  std::size_t count = 0;
  EXPECT_TRUE(TreeIsSound(tag, &count));
  EXPECT_EQ(count, static_cast<std::size_t>(kMillion) + 1);
  // The last child is still found (one scan) and deleted; the one before it
  // is detached in constant time.
  EXPECT_EQ(bkDelZovaTagSubTag(tag, made.back()), 1);
  ZovaTag* last = bkGetZovaTagSubTag(tag, kMillion - 2, 1);
  EXPECT_EQ(last, made[kMillion - 2]);
  bkDeleteZovaTag(last);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), kMillion - 2);
  EXPECT_EQ(bkClearZovaTagSubTag(tag), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 0);
  bkDeleteZovaTag(tag);
}

TEST(SubTagListCost, AppendsAMillionChildrenAtMinusOneAndDeletesTheTag) {
  ZovaTag* tag = Make("wide");
  ZovaTag* first = nullptr;
  for (int i = 0; i < kMillion; ++i) {
    ZovaTag* child = bkCreateZovaTag("c");
    if (first == nullptr) first = child;
    ASSERT_EQ(bkAddZovaTagSubTag(tag, -1, child), child);
  }
  ASSERT_EQ(bkGetZovaTagSubTagCount(tag), kMillion);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), first);
  bkDeleteZovaTag(tag);
}

TEST(SubTagListCost, AMillionWideTagAsAChildIsDeletedByItsHolder) {
  ZovaTag* holder = Make("holder");
  ZovaTag* tag = Append(holder, "wide");
  for (int i = 0; i < kMillion; ++i) ASSERT_NE(bkAddZovaTagSubTag(tag, -1, bkCreateZovaTag("c")), nullptr);
  // Moving the wide tag is one step, whatever its size.
  ZovaTag* other = Make("other");
  EXPECT_EQ(bkAddZovaTagSubTag(other, 0, tag), tag);
  EXPECT_EQ(bkGetZovaTagSubTagCount(holder), 0);
  EXPECT_EQ(bkDelZovaTagSubTag(other, tag), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(other), 0);
  bkDeleteZovaTag(other);
  bkDeleteZovaTag(holder);
}

// A chain of `depth` tags built from the top: each new tag is a leaf added at
// the tip. Returns the root; `tip` receives the deepest tag.
ZovaTag* MakeChain(int depth, ZovaTag** tip = nullptr) {
  ZovaTag* root = bkCreateZovaTag("level");
  ZovaTag* last = root;
  for (int i = 1; i < depth; ++i) {
    ZovaTag* child = bkCreateZovaTag("level");
    EXPECT_EQ(bkAddZovaTagSubTag(last, 0, child), child);
    last = child;
  }
  if (tip != nullptr) *tip = last;
  return root;
}

TEST(SubTagListCost, AMillionDeepChainIsBuiltCheckedMovedAndDeleted) {
  ZovaTag* tip = nullptr;
  ZovaTag* root = MakeChain(kMillion, &tip);
  std::size_t count = 0;
  EXPECT_TRUE(TreeIsSound(root, &count));
  EXPECT_EQ(count, static_cast<std::size_t>(kMillion));
  // Adding the chain under a fresh root.
  ZovaTag* top = Make("top");
  EXPECT_EQ(bkAddZovaTagSubTag(top, 0, root), root);
  // The ancestor walk over a million levels, once: refused...
  EXPECT_EQ(bkAddZovaTagSubTag(tip, 0, top), nullptr);
  EXPECT_EQ(bkAddZovaTagSubTag(tip, 0, root), nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(tip), 0);
  EXPECT_EQ(bkGetZovaTagParentTag(top), nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(root), top);
  // ...and accepted for a tag with children from elsewhere.
  ZovaTag* extra = Make("extra");
  Append(extra, "kid");
  EXPECT_EQ(bkAddZovaTagSubTag(tip, 0, extra), extra);
  EXPECT_EQ(bkGetZovaTagParentTag(extra), tip);
  // The lower half of the chain moves up under the top, in one step.
  ZovaTag* middle = root;
  for (int i = 0; i < kMillion / 2; ++i) middle = bkGetZovaTagSubTag(middle, 0, 0);
  ZovaTag* aboveMiddle = bkGetZovaTagParentTag(middle);
  EXPECT_EQ(bkAddZovaTagSubTag(top, -1, middle), middle);
  EXPECT_EQ(bkGetZovaTagSubTagCount(aboveMiddle), 0);
  EXPECT_EQ(bkGetZovaTagSubTagCount(top), 2);
  EXPECT_TRUE(TreeIsSound(top, &count));
  EXPECT_EQ(count, static_cast<std::size_t>(kMillion) + 3);
  // Delete one half as a direct child, clear the rest.
  EXPECT_EQ(bkDelZovaTagSubTag(top, root), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(top), 1);
  EXPECT_EQ(bkClearZovaTagSubTag(top), 1);
  EXPECT_EQ(bkGetZovaTagSubTagCount(top), 0);
  bkDeleteZovaTag(top);
}

TEST(SubTagListCost, AMillionDeepChainIsClearedAndDeletedOnAThread) {
  ZovaTag* first = MakeChain(kMillion);
  ZovaTag* second = MakeChain(kMillion);
  std::thread worker([first, second] {
    EXPECT_EQ(bkClearZovaTagSubTag(first), 1);
    EXPECT_EQ(bkGetZovaTagSubTagCount(first), 0);
    bkDeleteZovaTag(first);
    bkDeleteZovaTag(second);
  });
  worker.join();
}

}  // namespace
