// The rules that every tree keeps, checked on the shared walk.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "bkZova.h"
#include "tree_walk.h"

namespace test_support {

inline bool IsTrimmedSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Every child's parent is the tag it was reached from, no tag is reached
// twice, names are never empty, attributes never have an empty name or value
// and, for a parsed tree, values never start or end with white space.
// `tags`, when given, receives the number of tags.
inline testing::AssertionResult KeepsTreeRules(ZovaTag* root, bool parsed, std::size_t* tags = nullptr) {
  if (root == nullptr) return testing::AssertionFailure() << "no tree";
  if (bkGetZovaTagParentTag(root) != nullptr) return testing::AssertionFailure() << "root has a parent";
  std::unordered_set<ZovaTag*> seen;
  testing::AssertionResult result = testing::AssertionSuccess();
  ForEachTag(root, [&](ZovaTag* tag, int) {
    // A tag reached twice ends the walk before its children are pushed
    // again, so a cycle cannot keep it going.
    if (!seen.insert(tag).second) {
      result = testing::AssertionFailure() << "a tag is reached twice";
      return false;
    }
    const char* name = bkGetZovaTagName(tag);
    const char* value = bkGetZovaTagValue(tag);
    if (name == nullptr || name[0] == '\0') {
      result = testing::AssertionFailure() << "empty name";
      return false;
    }
    if (value == nullptr) {
      result = testing::AssertionFailure() << "null value";
      return false;
    }
    const std::size_t length = std::strlen(value);
    if (parsed && length > 0 && (IsTrimmedSpace(value[0]) || IsTrimmedSpace(value[length - 1]))) {
      result = testing::AssertionFailure() << "untrimmed value in " << name;
      return false;
    }
    for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i) {
      const char* attrName = bkGetZovaTagAttrName(tag, i);
      const char* attrValue = bkGetZovaTagAttrValue(tag, i);
      if (attrName == nullptr || attrName[0] == '\0' || attrValue == nullptr || attrValue[0] == '\0') {
        result = testing::AssertionFailure() << "empty attribute in " << name;
        return false;
      }
    }
    for (int i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) {
      ZovaTag* child = bkGetZovaTagSubTag(tag, i, 0);
      if (child == nullptr) {
        result = testing::AssertionFailure() << "null child";
        return false;
      }
      if (bkGetZovaTagParentTag(child) != tag) {
        result = testing::AssertionFailure() << "wrong parent";
        return false;
      }
    }
    return true;
  });
  if (result && tags != nullptr) *tags = seen.size();
  return result;
}

}  // namespace test_support
