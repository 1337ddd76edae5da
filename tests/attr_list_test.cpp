// The attribute list: by-name and by-index access, duplicate
// names, refused writes, removal order, clearing, borrowed pointers and the
// independence of a cloned list. Runs under the sanitizers too, so a borrowed
// pointer that a call should have left valid but freed fails the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bkZova.h"
#include "support/documents.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The list's entries, in order, as copies.
Entries EntriesOf(ZovaTag* tag) {
  Entries entries;
  const int count = bkGetZovaTagAttrCount(tag);
  for (int i = 0; i < count; ++i) {
    const char* name = bkGetZovaTagAttrName(tag, i);
    const char* value = bkGetZovaTagAttrValue(tag, i);
    EXPECT_NE(name, nullptr) << i;
    EXPECT_NE(value, nullptr) << i;
    entries.emplace_back(name ? name : "<null>", value ? value : "<null>");
  }
  return entries;
}

// The borrowed pointers of every entry together with the bytes they showed
// when taken. `StillValid` checks that the list hands out the very same
// pointers and that the old ones still show the same bytes (reading them is
// what lets the sanitizer catch a freed string).
struct Borrowed {
  std::vector<const char*> names, values;
  Entries bytes;
};

Borrowed Borrow(ZovaTag* tag) {
  Borrowed borrowed;
  for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i) {
    borrowed.names.push_back(bkGetZovaTagAttrName(tag, i));
    borrowed.values.push_back(bkGetZovaTagAttrValue(tag, i));
  }
  borrowed.bytes = EntriesOf(tag);
  return borrowed;
}

::testing::AssertionResult StillValid(ZovaTag* tag, const Borrowed& borrowed) {
  if (bkGetZovaTagAttrCount(tag) != static_cast<int>(borrowed.names.size()))
    return ::testing::AssertionFailure() << "count changed to " << bkGetZovaTagAttrCount(tag);
  for (std::size_t i = 0; i < borrowed.names.size(); ++i) {
    const int index = static_cast<int>(i);
    if (bkGetZovaTagAttrName(tag, index) != borrowed.names[i] ||
        bkGetZovaTagAttrValue(tag, index) != borrowed.values[i])
      return ::testing::AssertionFailure() << "entry " << i << " hands out another pointer";
    if (borrowed.bytes[i].first != borrowed.names[i] || borrowed.bytes[i].second != borrowed.values[i])
      return ::testing::AssertionFailure() << "entry " << i << " shows other bytes";
  }
  return ::testing::AssertionSuccess();
}

// Long enough that no string keeps them inline: a string that was replaced or
// freed releases heap memory that the sanitizer watches.
const std::string kLongA = "alpha-value-long-enough-to-live-on-the-heap-0123456789";
const std::string kLongB = "beta-value-long-enough-to-live-on-the-heap-0123456789";

// A tag with  id=1, Name=<kLongA>, key=<kLongB>.
ZovaTag* MakeThree() {
  ZovaTag* tag = bkCreateZovaTag("t");
  EXPECT_EQ(bkAddZovaTagAttr(tag, "id", "1"), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "Name", kLongA.c_str()), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "key", kLongB.c_str()), 1);
  return tag;
}

// ---- A new tag, null handles -------------------------------------------------

TEST(AttrList, NewTagHasNoAttributes) {
  ZovaTag* tag = bkCreateZovaTag("t");
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 0);
  for (int index : {0, 1, -1}) {
    EXPECT_EQ(bkGetZovaTagAttrName(tag, index), nullptr);
    EXPECT_EQ(bkGetZovaTagAttrValue(tag, index), nullptr);
    EXPECT_EQ(bkRemoveZovaTagAttr(tag, index), 0);
    EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, index, "n", "v"), 0);
  }
  EXPECT_EQ(bkGetZovaTagAttr(tag, "a"), nullptr);
  EXPECT_EQ(bkDelZovaTagAttr(tag, "a"), 0);
  EXPECT_EQ(bkClearZovaTagAttr(tag), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 0);
  bkDeleteZovaTag(tag);
}

TEST(AttrList, NullHandleWhateverTheOtherArguments) {
  for (const char* text : {static_cast<const char*>(nullptr), "", "a"}) {
    EXPECT_EQ(bkGetZovaTagAttr(nullptr, text), nullptr);
    EXPECT_EQ(bkSetZovaTagAttr(nullptr, text, text), 0);
    EXPECT_EQ(bkDelZovaTagAttr(nullptr, text), 0);
    EXPECT_EQ(bkAddZovaTagAttr(nullptr, text, text), 0);
    for (int index : {0, -1, INT_MAX}) {
      EXPECT_EQ(bkSetZovaTagAttrNameValue(nullptr, index, text, text), 0);
      EXPECT_EQ(bkGetZovaTagAttrName(nullptr, index), nullptr);
      EXPECT_EQ(bkGetZovaTagAttrValue(nullptr, index), nullptr);
      EXPECT_EQ(bkRemoveZovaTagAttr(nullptr, index), 0);
    }
  }
  EXPECT_EQ(bkClearZovaTagAttr(nullptr), 0);
  EXPECT_EQ(bkGetZovaTagAttrCount(nullptr), 0);
}

// ---- By name ------------------------------------------------------------------

struct NameCase {
  const char* label;
  const char* name;
  bool matches;  // reaches the stored entry "Name" (index 1)
};

const NameCase kNameCases[] = {
    {"exact match", "Name", true},          {"case differs", "name", false},
    {"all capitals", "NAME", false},        {"prefix", "Nam", false},
    {"stored is a prefix", "Names", false}, {"trailing space", "Name ", false},
    {"leading space", " Name", false},      {"empty name", "", false},
    {"null name", nullptr, false},
};

bool Storable(const char* text) { return text != nullptr && text[0] != '\0'; }

TEST(AttrList, GetByName) {
  for (const NameCase& entry : kNameCases) {
    ZovaTag* tag = MakeThree();
    const Entries before = EntriesOf(tag);
    const char* got = bkGetZovaTagAttr(tag, entry.name);
    if (entry.matches) {
      EXPECT_EQ(got, bkGetZovaTagAttrValue(tag, 1)) << entry.label;
      EXPECT_STREQ(got, kLongA.c_str()) << entry.label;
    } else {
      EXPECT_EQ(got, nullptr) << entry.label;
    }
    EXPECT_EQ(EntriesOf(tag), before) << entry.label;
    bkDeleteZovaTag(tag);
  }
}

TEST(AttrList, SetByName) {
  for (const NameCase& entry : kNameCases) {
    ZovaTag* tag = MakeThree();
    Entries expected = EntriesOf(tag);
    const int result = bkSetZovaTagAttr(tag, entry.name, "new");
    if (entry.matches) {
      EXPECT_EQ(result, 1) << entry.label;
      expected[1].second = "new";  // replaced in place
    } else if (Storable(entry.name)) {
      EXPECT_EQ(result, 1) << entry.label;
      expected.emplace_back(entry.name, "new");  // a new entry at the end
    } else {
      EXPECT_EQ(result, 0) << entry.label;  // refused, nothing changes
    }
    EXPECT_EQ(EntriesOf(tag), expected) << entry.label;
    bkDeleteZovaTag(tag);
  }
}

TEST(AttrList, DelByName) {
  for (const NameCase& entry : kNameCases) {
    ZovaTag* tag = MakeThree();
    Entries expected = EntriesOf(tag);
    const int result = bkDelZovaTagAttr(tag, entry.name);
    if (entry.matches) {
      EXPECT_EQ(result, 1) << entry.label;
      expected.erase(expected.begin() + 1);
    } else {
      EXPECT_EQ(result, 0) << entry.label;
    }
    EXPECT_EQ(EntriesOf(tag), expected) << entry.label;
    bkDeleteZovaTag(tag);
  }
}

TEST(AttrList, SetOnAListOfTwoAppendsThenReplaces) {
  ZovaTag* tag = bkCreateZovaTag("t");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "a", "1"), 1);
  EXPECT_EQ(bkSetZovaTagAttr(tag, "b", "2"), 1);
  EXPECT_EQ(bkSetZovaTagAttr(tag, "c", "3"), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 3);
  EXPECT_STREQ(bkGetZovaTagAttrName(tag, 2), "c");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "a", "again"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "again"}, {"b", "2"}, {"c", "3"}}));
  // SetAttr never makes a second entry with a name that is present.
  EXPECT_EQ(bkSetZovaTagAttr(tag, "a", "once more"), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 3);
  bkDeleteZovaTag(tag);
}

TEST(AttrList, NamesAreBytes) {
  ZovaTag* tag = bkCreateZovaTag("t");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "\xc3\xa9t\xc3\xa9", "summer"), 1);  // UTF-8
  EXPECT_EQ(bkGetZovaTagAttr(tag, "\xc3\x89t\xc3\xa9"), nullptr);      // capital E-acute
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "\xc3\xa9t\xc3\xa9"), "summer");
  // Only the bytes before the first zero byte are stored; the caller's
  // buffers may change right after the call.
  char name[] = "ab\0cd";
  char value[] = "xy\0zw";
  EXPECT_EQ(bkAddZovaTagAttr(tag, name, value), 1);
  std::memset(name, 'q', 2);
  std::memset(value, 'q', 2);
  EXPECT_STREQ(bkGetZovaTagAttrName(tag, 1), "ab");
  EXPECT_STREQ(bkGetZovaTagAttrValue(tag, 1), "xy");
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "ab"), "xy");
  bkDeleteZovaTag(tag);
}

// ---- By index -----------------------------------------------------------------

struct IndexCase {
  const char* label;
  int index;
  bool inRange;
};

const IndexCase kIndexCases[] = {
    {"first", 0, true},           {"middle", 1, true},         {"last", 2, true},
    {"equal to count", 3, false}, {"past the end", 4, false},  {"minus one", -1, false},
    {"INT_MIN", INT_MIN, false},  {"INT_MAX", INT_MAX, false},
};

TEST(AttrList, GetNameAndValueByIndex) {
  ZovaTag* tag = MakeThree();
  const Entries entries = EntriesOf(tag);
  for (const IndexCase& entry : kIndexCases) {
    const char* name = bkGetZovaTagAttrName(tag, entry.index);
    const char* value = bkGetZovaTagAttrValue(tag, entry.index);
    if (entry.inRange) {
      const auto& stored = entries[static_cast<std::size_t>(entry.index)];
      EXPECT_STREQ(name, stored.first.c_str()) << entry.label;
      EXPECT_STREQ(value, stored.second.c_str()) << entry.label;
      // Fetched twice: the same pointer.
      EXPECT_EQ(bkGetZovaTagAttrName(tag, entry.index), name);
      EXPECT_EQ(bkGetZovaTagAttrValue(tag, entry.index), value);
    } else {
      EXPECT_EQ(name, nullptr) << entry.label;
      EXPECT_EQ(value, nullptr) << entry.label;
    }
  }
  EXPECT_EQ(EntriesOf(tag), entries);
  bkDeleteZovaTag(tag);
}

TEST(AttrList, SetNameValueByIndex) {
  for (const IndexCase& entry : kIndexCases) {
    ZovaTag* tag = MakeThree();
    Entries expected = EntriesOf(tag);
    const Borrowed borrowed = Borrow(tag);
    const int result = bkSetZovaTagAttrNameValue(tag, entry.index, "renamed", "revalued");
    if (entry.inRange) {
      EXPECT_EQ(result, 1) << entry.label;
      expected[static_cast<std::size_t>(entry.index)] = {"renamed", "revalued"};  // in place
      EXPECT_EQ(EntriesOf(tag), expected) << entry.label;
      EXPECT_STREQ(bkGetZovaTagAttr(tag, "renamed"), "revalued");
    } else {
      EXPECT_EQ(result, 0) << entry.label;
      EXPECT_TRUE(StillValid(tag, borrowed)) << entry.label;
    }
    bkDeleteZovaTag(tag);
  }
}

TEST(AttrList, RemoveByIndex) {
  for (const IndexCase& entry : kIndexCases) {
    ZovaTag* tag = MakeThree();
    Entries expected = EntriesOf(tag);
    const Borrowed borrowed = Borrow(tag);
    const int result = bkRemoveZovaTagAttr(tag, entry.index);
    if (entry.inRange) {
      EXPECT_EQ(result, 1) << entry.label;
      expected.erase(expected.begin() + entry.index);  // the rest close up in order
      EXPECT_EQ(EntriesOf(tag), expected) << entry.label;
    } else {
      EXPECT_EQ(result, 0) << entry.label;
      EXPECT_TRUE(StillValid(tag, borrowed)) << entry.label;
    }
    bkDeleteZovaTag(tag);
  }
}

TEST(AttrList, RemovalClosesTheGapInOrder) {
  ZovaTag* tag = bkCreateZovaTag("t");
  for (const char* name : {"a", "b", "c", "d", "e"}) bkAddZovaTagAttr(tag, name, name);
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 1), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "a"}, {"c", "c"}, {"d", "d"}, {"e", "e"}}));
  EXPECT_STREQ(bkGetZovaTagAttrName(tag, 1), "c");
  EXPECT_EQ(bkDelZovaTagAttr(tag, "d"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "a"}, {"c", "c"}, {"e", "e"}}));
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 2), 1);  // the last
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 0), 1);  // the first
  EXPECT_EQ(EntriesOf(tag), (Entries{{"c", "c"}}));
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 1), 0);
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 0), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 0);
  EXPECT_EQ(bkRemoveZovaTagAttr(tag, 0), 0);
  bkDeleteZovaTag(tag);
}

// ---- Duplicate names ------------------------------------------------------------

TEST(AttrList, DuplicateNameWalkThrough) {
  ZovaTag* tag = bkCreateZovaTag("t");
  EXPECT_EQ(bkAddZovaTagAttr(tag, "other", "o"), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "k", "first"), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "k", "second"), 1);  // no search: two entries
  EXPECT_EQ(EntriesOf(tag), (Entries{{"other", "o"}, {"k", "first"}, {"k", "second"}}));
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "k"), "first");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "k", "changed"), 1);  // the first only
  EXPECT_EQ(EntriesOf(tag), (Entries{{"other", "o"}, {"k", "changed"}, {"k", "second"}}));
  EXPECT_EQ(bkDelZovaTagAttr(tag, "k"), 1);  // the first only
  EXPECT_EQ(EntriesOf(tag), (Entries{{"other", "o"}, {"k", "second"}}));
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "k"), "second");
  EXPECT_EQ(bkDelZovaTagAttr(tag, "k"), 1);
  EXPECT_EQ(bkGetZovaTagAttr(tag, "k"), nullptr);
  EXPECT_EQ(bkDelZovaTagAttr(tag, "k"), 0);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"other", "o"}}));
  bkDeleteZovaTag(tag);
}

TEST(AttrList, RenamingToAnExistingName) {
  ZovaTag* tag = bkCreateZovaTag("t");
  bkAddZovaTagAttr(tag, "a", "1");
  bkAddZovaTagAttr(tag, "b", "2");
  bkAddZovaTagAttr(tag, "c", "3");
  // Index 1 of three changes alone and keeps its place.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 1, "a", "x"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "1"}, {"a", "x"}, {"c", "3"}}));
  EXPECT_EQ(bkGetZovaTagAttr(tag, "b"), nullptr);
  // Every by-name operation on "a" reaches index 0.
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "a"), "1");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "a", "y"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "y"}, {"a", "x"}, {"c", "3"}}));
  EXPECT_EQ(bkDelZovaTagAttr(tag, "a"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "x"}, {"c", "3"}}));
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "a"), "x");
  // Renaming the last one too: the lower index still wins.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 1, "a", "z"), 1);
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "a"), "x");
  // Renaming an entry to its own name and value is fine.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 0, "a", "x"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"a", "x"}, {"a", "z"}}));
  bkDeleteZovaTag(tag);
}

// ---- Refused writes ---------------------------------------------------------------

TEST(AttrList, RefusedWritesChangeNothingAndKeepBorrowedPointers) {
  ZovaTag* tag = MakeThree();
  const Borrowed borrowed = Borrow(tag);
  const char* lookedUp = bkGetZovaTagAttr(tag, "Name");
  const char* bad[] = {nullptr, ""};
  for (const char* b : bad) {
    // SetAttr: bad name, bad value, both; an existing name with a bad value
    // neither removes nor empties that entry.
    EXPECT_EQ(bkSetZovaTagAttr(tag, b, "v"), 0);
    EXPECT_EQ(bkSetZovaTagAttr(tag, "fresh", b), 0);
    EXPECT_EQ(bkSetZovaTagAttr(tag, "Name", b), 0);
    EXPECT_EQ(bkSetZovaTagAttr(tag, b, b), 0);
    // AddAttr.
    EXPECT_EQ(bkAddZovaTagAttr(tag, b, "v"), 0);
    EXPECT_EQ(bkAddZovaTagAttr(tag, "fresh", b), 0);
    EXPECT_EQ(bkAddZovaTagAttr(tag, "Name", b), 0);
    EXPECT_EQ(bkAddZovaTagAttr(tag, b, b), 0);
    // SetAttrNameValue at a valid index, and at bad indexes with good strings.
    for (int index : {0, 1, 2}) {
      EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, index, b, "v"), 0);
      EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, index, "n", b), 0);
      EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, index, b, b), 0);
    }
    // By-name removal and lookup of bad names.
    EXPECT_EQ(bkDelZovaTagAttr(tag, b), 0);
    EXPECT_EQ(bkGetZovaTagAttr(tag, b), nullptr);
    EXPECT_TRUE(StillValid(tag, borrowed));
  }
  for (int index : {3, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, index, "n", "v"), 0);
    EXPECT_EQ(bkRemoveZovaTagAttr(tag, index), 0);
  }
  EXPECT_EQ(bkDelZovaTagAttr(tag, "absent"), 0);
  EXPECT_EQ(bkDelZovaTagAttr(tag, "name"), 0);
  EXPECT_TRUE(StillValid(tag, borrowed));
  EXPECT_EQ(bkGetZovaTagAttr(tag, "Name"), lookedUp);
  EXPECT_STREQ(lookedUp, kLongA.c_str());
  bkDeleteZovaTag(tag);
}

TEST(AttrList, ASuccessfulLookupIsNeverEmpty) {
  ZovaTag* tag = bkCreateZovaTag("t");
  bkSetZovaTagAttr(tag, "a", "1");
  EXPECT_EQ(bkSetZovaTagAttr(tag, "a", ""), 0);
  ASSERT_NE(bkGetZovaTagAttr(tag, "a"), nullptr);
  EXPECT_STREQ(bkGetZovaTagAttr(tag, "a"), "1");
  for (const char* name : {"a", "b", "", "A"}) {
    const char* got = bkGetZovaTagAttr(tag, name);
    if (got != nullptr) {
      EXPECT_NE(got[0], '\0') << name;
    }
  }
  bkDeleteZovaTag(tag);
}

// ---- Clearing --------------------------------------------------------------------

TEST(AttrList, ClearThenRefill) {
  ZovaTag* holder = bkCreateZovaTag("holder");
  ZovaTag* tag = MakeThree();
  bkAddZovaTagSubTag(holder, 0, tag);
  bkSetZovaTagValue(tag, "text");
  ZovaTag* child = bkAddZovaTagSubTag(tag, 0, bkCreateZovaTag("child"));
  bkSetZovaTagAttr(child, "c", "d");
  const char* name = bkGetZovaTagName(tag);
  const char* value = bkGetZovaTagValue(tag);
  EXPECT_EQ(bkClearZovaTagAttr(tag), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 0);
  EXPECT_EQ(bkGetZovaTagAttr(tag, "id"), nullptr);
  EXPECT_EQ(bkGetZovaTagAttrName(tag, 0), nullptr);
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 0), nullptr);
  // Name, value, sub-tags and parent are untouched, and so is the child's list.
  EXPECT_EQ(bkGetZovaTagName(tag), name);
  EXPECT_EQ(bkGetZovaTagValue(tag), value);
  EXPECT_STREQ(value, "text");
  EXPECT_EQ(bkGetZovaTagSubTagCount(tag), 1);
  EXPECT_EQ(bkGetZovaTagSubTag(tag, 0, 0), child);
  EXPECT_EQ(bkGetZovaTagParentTag(tag), holder);
  EXPECT_STREQ(bkGetZovaTagAttr(child, "c"), "d");
  EXPECT_EQ(bkClearZovaTagAttr(tag), 1);  // empty already
  // Refill.
  EXPECT_EQ(bkSetZovaTagAttr(tag, "key", "k"), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "id", "9"), 1);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "id", "10"), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"key", "k"}, {"id", "9"}, {"id", "10"}}));
  bkDeleteZovaTag(holder);
}

// ---- Borrowed pointers -------------------------------------------------------------

TEST(AttrList, BorrowedValueSurvivesReadsRefusalsCloningAndMoves) {
  ZovaTag* tag = MakeThree();
  const char* value = bkGetZovaTagAttrValue(tag, 1);
  const char* name = bkGetZovaTagAttrName(tag, 1);
  const Borrowed borrowed = Borrow(tag);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 3);
  EXPECT_EQ(bkGetZovaTagAttr(tag, "Name"), value);
  EXPECT_EQ(bkGetZovaTagAttr(tag, "absent"), nullptr);
  EXPECT_EQ(bkSetZovaTagAttr(tag, "Name", ""), 0);
  EXPECT_EQ(bkAddZovaTagAttr(tag, "x", nullptr), 0);
  ZovaTag* copy = bkCloneZovaTag(tag);
  bkSetZovaTagAttr(copy, "Name", "changed in the copy");
  bkClearZovaTagAttr(copy);
  bkDeleteZovaTag(copy);
  // Changes to the tag's value and sub-tags, and moves, leave them too.
  bkSetZovaTagValue(tag, "new value");
  ZovaTag* child = bkAddZovaTagSubTag(tag, 0, bkCreateZovaTag("child"));
  ZovaTag* holder = bkCreateZovaTag("holder");
  bkAddZovaTagSubTag(holder, 0, tag);
  ZovaTag* other = bkCreateZovaTag("other");
  bkAddZovaTagSubTag(other, 0, tag);
  bkDelZovaTagSubTag(tag, child);
  // Operations on another tag do too.
  bkSetZovaTagAttr(other, "Name", "other's");
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 1), value);
  EXPECT_EQ(std::string(value), kLongA);
  EXPECT_EQ(bkGetZovaTagAttrName(tag, 1), name);
  EXPECT_STREQ(name, "Name");
  EXPECT_TRUE(StillValid(tag, borrowed));
  bkDeleteZovaTag(holder);
  bkDeleteZovaTag(other);
}

TEST(AttrList, SettingFromTheListsOwnStrings) {
  ZovaTag* tag = bkCreateZovaTag("t");
  bkAddZovaTagAttr(tag, "first", kLongA.c_str());
  bkAddZovaTagAttr(tag, "second", kLongB.c_str());
  bkAddZovaTagAttr(tag, "s", "xy");  // short strings, kept inline

  // A value taken from another entry.
  EXPECT_EQ(bkSetZovaTagAttr(tag, bkGetZovaTagAttrName(tag, 0), bkGetZovaTagAttrValue(tag, 1)), 1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"first", kLongB}, {"second", kLongB}, {"s", "xy"}}));
  // A value taken from inside the entry's own value.
  EXPECT_EQ(bkSetZovaTagAttr(tag, "first", bkGetZovaTagAttrValue(tag, 0) + 5), 1);
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 0), kLongB.substr(5));
  EXPECT_EQ(bkSetZovaTagAttr(tag, "s", bkGetZovaTagAttrValue(tag, 2) + 1), 1);
  EXPECT_STREQ(bkGetZovaTagAttrValue(tag, 2), "y");
  // Its own value again, unchanged.
  EXPECT_EQ(bkSetZovaTagAttr(tag, "second", bkGetZovaTagAttrValue(tag, 1)), 1);
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 1), kLongB);
  // A new entry whose name and value both come from the list (the append may
  // move every entry).
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(bkAddZovaTagAttr(tag, bkGetZovaTagAttrName(tag, 1), bkGetZovaTagAttrValue(tag, 0)), 1);
  EXPECT_EQ(bkGetZovaTagAttrCount(tag), 23);
  EXPECT_STREQ(bkGetZovaTagAttrName(tag, 22), "second");
  EXPECT_EQ(bkGetZovaTagAttrValue(tag, 22), kLongB.substr(5));
  EXPECT_EQ(bkSetZovaTagAttr(tag, bkGetZovaTagAttrValue(tag, 2), bkGetZovaTagAttrName(tag, 0)), 1);
  EXPECT_STREQ(bkGetZovaTagAttrName(tag, 23), "y");
  EXPECT_STREQ(bkGetZovaTagAttrValue(tag, 23), "first");
  for (int i = 23; i >= 3; --i) bkRemoveZovaTagAttr(tag, i);
  ASSERT_EQ(EntriesOf(tag), (Entries{{"first", kLongB.substr(5)}, {"second", kLongB}, {"s", "y"}}));

  // SetAttrNameValue: the name and value of another entry.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 0, bkGetZovaTagAttrName(tag, 1), bkGetZovaTagAttrValue(tag, 1)),
            1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"second", kLongB}, {"second", kLongB}, {"s", "y"}}));
  // Its own name and value swapped.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 1, bkGetZovaTagAttrValue(tag, 1), bkGetZovaTagAttrName(tag, 1)),
            1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"second", kLongB}, {kLongB, "second"}, {"s", "y"}}));
  // Tails of its own name and value.
  EXPECT_EQ(
      bkSetZovaTagAttrNameValue(tag, 1, bkGetZovaTagAttrName(tag, 1) + 3, bkGetZovaTagAttrValue(tag, 1) + 2),
      1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"second", kLongB}, {kLongB.substr(3), "cond"}, {"s", "y"}}));
  // Its own name and value, unchanged.
  EXPECT_EQ(bkSetZovaTagAttrNameValue(tag, 2, bkGetZovaTagAttrName(tag, 2), bkGetZovaTagAttrValue(tag, 2)),
            1);
  EXPECT_EQ(EntriesOf(tag), (Entries{{"second", kLongB}, {kLongB.substr(3), "cond"}, {"s", "y"}}));
  bkDeleteZovaTag(tag);
}

// ---- Cloned lists ------------------------------------------------------------------

TEST(AttrList, AClonedListIsIndependent) {
  ZovaTag* source = bkCreateZovaTag("t");
  bkAddZovaTagAttr(source, "a", "1");
  bkAddZovaTagAttr(source, "b", kLongA.c_str());
  bkAddZovaTagAttr(source, "a", "3");
  const Entries original = EntriesOf(source);
  ZovaTag* copy = bkCloneZovaTag(source);
  ASSERT_NE(copy, nullptr);
  // Same entries, duplicates and order kept, no string shared.
  EXPECT_EQ(EntriesOf(copy), original);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(bkGetZovaTagAttrName(copy, i), bkGetZovaTagAttrName(source, i));
    EXPECT_NE(bkGetZovaTagAttrValue(copy, i), bkGetZovaTagAttrValue(source, i));
  }
  // Changing the copy leaves the source alone.
  const Borrowed sourcePointers = Borrow(source);
  EXPECT_EQ(bkSetZovaTagAttr(copy, "a", "changed"), 1);
  EXPECT_EQ(EntriesOf(copy), (Entries{{"a", "changed"}, {"b", kLongA}, {"a", "3"}}));
  EXPECT_EQ(bkSetZovaTagAttrNameValue(copy, 1, "z", "zz"), 1);
  EXPECT_EQ(bkRemoveZovaTagAttr(copy, 2), 1);
  EXPECT_EQ(bkAddZovaTagAttr(copy, "new", "n"), 1);
  EXPECT_TRUE(StillValid(source, sourcePointers));
  EXPECT_EQ(bkClearZovaTagAttr(copy), 1);
  EXPECT_TRUE(StillValid(source, sourcePointers));
  EXPECT_EQ(EntriesOf(source), original);
  // And the other way round.
  ZovaTag* second = bkCloneZovaTag(source);
  const Borrowed secondPointers = Borrow(second);
  EXPECT_EQ(bkDelZovaTagAttr(source, "a"), 1);
  EXPECT_EQ(bkSetZovaTagAttr(source, "b", "other"), 1);
  EXPECT_TRUE(StillValid(second, secondPointers));
  bkDeleteZovaTag(source);
  EXPECT_TRUE(StillValid(second, secondPointers));
  EXPECT_EQ(EntriesOf(second), original);
  EXPECT_STREQ(bkGetZovaTagAttr(second, "a"), "1");
  bkDeleteZovaTag(second);
  bkDeleteZovaTag(copy);
}

// ---- Parsed and cloned tags -------------------------------------------------------
// A parsed tag and its copy keep their attributes in the tag's own block with
// no room to spare: growing moves them out, clearing keeps the room, and
// freeing a tree must free each kind of block exactly once.

TEST(AttrList, ParsedAndClonedListsEditLikeCreatedOnes) {
  const std::string document = "<root><t a='1' b='" + kLongA + "' c='3'><u/></t><t only='" + kLongB +
                               "'/><t x='1' y='2'/><t a='1' b='2' c='3' d='4' e='" + kLongA +
                               "' f='6'/></root>";
  // Freed by hand below, in an order of the test's own.
  ZovaTag* parsed = test_support::ParseWhole(document).release();
  ASSERT_NE(parsed, nullptr);
  ZovaTag* cloned = bkCloneZovaTag(parsed);
  for (ZovaTag* root : {parsed, cloned}) {
    SCOPED_TRACE(root == parsed ? "parsed" : "cloned");
    ZovaTag* grown = bkGetZovaTagSubTag(root, 0, 0);
    ZovaTag* cleared = bkGetZovaTagSubTag(root, 1, 0);
    ZovaTag* detached = bkGetZovaTagSubTag(root, 2, 1);
    ZovaTag* many = bkGetZovaTagSubTag(root, 2, 0);  // the next one, now third
    EXPECT_EQ(EntriesOf(grown), (Entries{{"a", "1"}, {"b", kLongA}, {"c", "3"}}));
    // Past the room the parser gave: the entries move to a block of their own.
    EXPECT_EQ(bkAddZovaTagAttr(grown, "d", kLongB.c_str()), 1);
    EXPECT_EQ(bkRemoveZovaTagAttr(grown, 0), 1);
    EXPECT_EQ(bkSetZovaTagAttr(grown, "e", "5"), 1);
    EXPECT_EQ(EntriesOf(grown), (Entries{{"b", kLongA}, {"c", "3"}, {"d", kLongB}, {"e", "5"}}));
    // Cleared, then refilled within the room and past it.
    EXPECT_EQ(EntriesOf(cleared), (Entries{{"only", kLongB}}));
    EXPECT_EQ(bkClearZovaTagAttr(cleared), 1);
    EXPECT_EQ(bkAddZovaTagAttr(cleared, "again", kLongA.c_str()), 1);
    EXPECT_EQ(EntriesOf(cleared), (Entries{{"again", kLongA}}));
    EXPECT_EQ(bkAddZovaTagAttr(cleared, "more", "m"), 1);
    EXPECT_EQ(EntriesOf(cleared), (Entries{{"again", kLongA}, {"more", "m"}}));
    // A copy of an edited tag, and a tag taken out of its tree, freed alone.
    ZovaTag* copy = bkCloneZovaTag(grown);
    EXPECT_EQ(EntriesOf(copy), EntriesOf(grown));
    bkDeleteZovaTag(copy);
    EXPECT_EQ(bkDelZovaTagAttr(detached, "x"), 1);
    EXPECT_EQ(EntriesOf(detached), (Entries{{"y", "2"}}));
    bkDeleteZovaTag(detached);
    // Many attributes have a block of their own from the start.
    EXPECT_EQ(EntriesOf(many),
              (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", kLongA}, {"f", "6"}}));
    EXPECT_EQ(bkRemoveZovaTagAttr(many, 4), 1);
    EXPECT_EQ(bkAddZovaTagAttr(many, "g", kLongB.c_str()), 1);
    EXPECT_EQ(bkAddZovaTagAttr(many, "h", "8"), 1);
    EXPECT_EQ(
        EntriesOf(many),
        (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"f", "6"}, {"g", kLongB}, {"h", "8"}}));
  }
  bkDeleteZovaTag(parsed);  // grown and cleared go with their trees
  bkDeleteZovaTag(cloned);
}

}  // namespace
