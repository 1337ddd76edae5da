/*
 * Walks library trees through the read functions and aborts at the first broken rule, so each
 * check may rely on those before it. `CheckTree` examines one tree on its own, while `CheckCopy`
 * walks two in step and pairs tags by position. Sub-tags are fetched without the detach flag,
 * which leaves the trees as they were.
 */
#include "tree_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

void FuzzFail(const char* condition, const char* file, int line) {
  // Printed first because `abort` does not return and runs no destructors or exit handlers.
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

// Narrower than `isspace`: vertical tab and form feed do not count, and the locale has no
// influence.
bool IsTrimmedSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

namespace {

void CheckOwnFields(ZovaTag* tag, bool parsed) {
  const char* name = bkGetZovaTagName(tag);
  const char* value = bkGetZovaTagValue(tag);
  FUZZ_CHECK(name != nullptr && name[0] != '\0');
  FUZZ_CHECK(value != nullptr);
  // Values set by a caller may keep outer spaces, so this applies to parsed trees only. The test
  // for an empty value also keeps `strlen(value) - 1` from wrapping around.
  if (parsed && value[0] != '\0') {
    FUZZ_CHECK(!IsTrimmedSpace(value[0]));
    FUZZ_CHECK(!IsTrimmedSpace(value[std::strlen(value) - 1]));
  }
  const int attrs = bkGetZovaTagAttrCount(tag);
  FUZZ_CHECK(attrs >= 0);
  for (int i = 0; i < attrs; ++i) {
    const char* attrName = bkGetZovaTagAttrName(tag, i);
    const char* attrValue = bkGetZovaTagAttrValue(tag, i);
    FUZZ_CHECK(attrName != nullptr && attrName[0] != '\0');
    FUZZ_CHECK(attrValue != nullptr && attrValue[0] != '\0');
  }
  // Probes just outside both ends of the range: with 2 attributes, indexes 2 and -1 must give
  // null.
  FUZZ_CHECK(bkGetZovaTagAttrName(tag, attrs) == nullptr);
  FUZZ_CHECK(bkGetZovaTagAttrValue(tag, -1) == nullptr);
}

}  // namespace

std::size_t CheckTree(ZovaTag* root, bool parsed) {
  FUZZ_CHECK(root != nullptr);
  FUZZ_CHECK(bkGetZovaTagParentTag(root) == nullptr);
  std::unordered_set<ZovaTag*> seen;
  std::vector<ZovaTag*> pending{root};
  while (!pending.empty()) {
    ZovaTag* tag = pending.back();
    pending.pop_back();
    // Insertion fails for a tag already seen, which also stops a cycle from keeping the walk going
    // forever.
    FUZZ_CHECK(seen.insert(tag).second);
    CheckOwnFields(tag, parsed);
    const int count = bkGetZovaTagSubTagCount(tag);
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(bkGetZovaTagSubTag(tag, count, 0) == nullptr);
    for (int i = 0; i < count; ++i) {
      ZovaTag* child = bkGetZovaTagSubTag(tag, i, 0);
      FUZZ_CHECK(child != nullptr);
      FUZZ_CHECK(bkGetZovaTagParentTag(child) == tag);
      pending.push_back(child);
    }
  }
  return seen.size();
}

void CheckCopy(ZovaTag* source, ZovaTag* copy) {
  // The copy must be a root even when `source` itself has a parent, which is not checked.
  FUZZ_CHECK(copy != nullptr && copy != source);
  FUZZ_CHECK(bkGetZovaTagParentTag(copy) == nullptr);
  std::unordered_set<ZovaTag*> sourceTags;
  std::vector<std::pair<ZovaTag*, ZovaTag*>> pending{{source, copy}};
  std::vector<ZovaTag*> copyTags;
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    // Both sets are filled completely before they are compared, since a copy tag could match a
    // source tag that the walk has not reached yet.
    sourceTags.insert(from);
    copyTags.push_back(to);
    FUZZ_CHECK(std::strcmp(bkGetZovaTagName(from), bkGetZovaTagName(to)) == 0);
    FUZZ_CHECK(std::strcmp(bkGetZovaTagValue(from), bkGetZovaTagValue(to)) == 0);
    // Equal text at different addresses shows that the copy has its own string.
    FUZZ_CHECK(bkGetZovaTagName(from) != bkGetZovaTagName(to));
    const int attrs = bkGetZovaTagAttrCount(from);
    FUZZ_CHECK(bkGetZovaTagAttrCount(to) == attrs);
    for (int i = 0; i < attrs; ++i) {
      FUZZ_CHECK(std::strcmp(bkGetZovaTagAttrName(from, i), bkGetZovaTagAttrName(to, i)) == 0);
      FUZZ_CHECK(std::strcmp(bkGetZovaTagAttrValue(from, i), bkGetZovaTagAttrValue(to, i)) == 0);
      FUZZ_CHECK(bkGetZovaTagAttrValue(from, i) != bkGetZovaTagAttrValue(to, i));
    }
    const int count = bkGetZovaTagSubTagCount(from);
    // Equal counts let one index serve both lists in the loop below.
    FUZZ_CHECK(bkGetZovaTagSubTagCount(to) == count);
    for (int i = 0; i < count; ++i) {
      ZovaTag* toChild = bkGetZovaTagSubTag(to, i, 0);
      FUZZ_CHECK(bkGetZovaTagParentTag(toChild) == to);
      pending.emplace_back(bkGetZovaTagSubTag(from, i, 0), toChild);
    }
  }
  // The copy is built of tags of its own: none of them is a source tag.
  for (ZovaTag* tag : copyTags) FUZZ_CHECK(sourceTags.count(tag) == 0);
}
