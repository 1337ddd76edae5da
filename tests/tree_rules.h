// Helpers of the reliability tests: an owning tag handle, a check of the
// rules that every tree keeps, and an outline by which two trees compare.
// Neither walk recurses, so trees of any depth are safe to check.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bkZova.h"

namespace reliability {

struct TagDeleter {
  void operator()(ZovaTag* tag) const { bkDeleteZovaTag(tag); }
};
using TagPtr = std::unique_ptr<ZovaTag, TagDeleter>;

// The root of `text` parsed in one buffer, detached, or null when refused.
inline ZovaTag* ParseWhole(const std::string& text) {
  ZovaParser* parser = bkCreateZovaParser();
  const int accepted = bkParserZovaBuffer(parser, text.data(), static_cast<int>(text.size()), 1);
  ZovaTag* root = accepted ? bkGetParserZova(parser, 1) : nullptr;
  bkDeleteZovaParser(parser);
  return root;
}

inline bool IsTrimmedSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Every child's parent is the tag it was reached from, no tag is reached
// twice, names are never empty, attributes never have an empty name or value
// and, for a parsed tree, values never start or end with white space.
// `tags`, when given, receives the number of tags.
inline testing::AssertionResult KeepsTreeRules(ZovaTag* root, bool parsed, std::size_t* tags = nullptr) {
  if (root == nullptr) return testing::AssertionFailure() << "no tree";
  if (bkGetZovaTagParentTag(root) != nullptr) return testing::AssertionFailure() << "root has a parent";
  std::unordered_set<ZovaTag*> seen;
  std::vector<ZovaTag*> pending{root};
  while (!pending.empty()) {
    ZovaTag* tag = pending.back();
    pending.pop_back();
    if (!seen.insert(tag).second) return testing::AssertionFailure() << "a tag is reached twice";
    const char* name = bkGetZovaTagName(tag);
    const char* value = bkGetZovaTagValue(tag);
    if (name == nullptr || name[0] == '\0') return testing::AssertionFailure() << "empty name";
    if (value == nullptr) return testing::AssertionFailure() << "null value";
    const std::size_t length = std::strlen(value);
    if (parsed && length > 0 && (IsTrimmedSpace(value[0]) || IsTrimmedSpace(value[length - 1]))) {
      return testing::AssertionFailure() << "untrimmed value in " << name;
    }
    for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i) {
      const char* attrName = bkGetZovaTagAttrName(tag, i);
      const char* attrValue = bkGetZovaTagAttrValue(tag, i);
      if (attrName == nullptr || attrName[0] == '\0' || attrValue == nullptr || attrValue[0] == '\0') {
        return testing::AssertionFailure() << "empty attribute in " << name;
      }
    }
    for (int i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) {
      ZovaTag* child = bkGetZovaTagSubTag(tag, i, 0);
      if (child == nullptr) return testing::AssertionFailure() << "null child";
      if (bkGetZovaTagParentTag(child) != tag) return testing::AssertionFailure() << "wrong parent";
      pending.push_back(child);
    }
  }
  if (tags != nullptr) *tags = seen.size();
  return testing::AssertionSuccess();
}

// The tree as text: names, values and attributes in order, children in
// brackets. Two trees with equal outlines have the same content and shape.
inline std::string Outline(ZovaTag* root) {
  if (root == nullptr) return "(none)";
  std::string out;
  std::vector<std::pair<ZovaTag*, int>> pending{{root, -1}};
  while (!pending.empty()) {
    auto& [tag, next] = pending.back();
    if (next < 0) {
      out += std::string(bkGetZovaTagName(tag)) + "='" + bkGetZovaTagValue(tag) + "'";
      for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i) {
        out += std::string(" ") + bkGetZovaTagAttrName(tag, i) + "=\"" + bkGetZovaTagAttrValue(tag, i) + "\"";
      }
      out += "[";
      next = 0;
    }
    if (next < bkGetZovaTagSubTagCount(tag)) {
      ZovaTag* child = bkGetZovaTagSubTag(tag, next++, 0);
      pending.emplace_back(child, -1);
    } else {
      out += "]";
      pending.pop_back();
    }
  }
  return out;
}

}  // namespace reliability
