// The one walk over a tree that the tests share, and an outline built on it
// by which two trees compare (tree_rules.h checks the rules that every tree
// keeps, on the same walk). The walk keeps its own stack instead of recursing, so trees of
// any depth are safe to describe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bkZova.h"

namespace test_support {

// Calls visit(tag, depth) for every tag below and including `root`, in
// document order (a tag before its children, children first to last); the
// root has depth 0. A visit that returns false ends the walk.
template <typename Visit>
void ForEachTag(ZovaTag* root, Visit&& visit) {
  if (root == nullptr) return;
  std::vector<std::pair<ZovaTag*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [tag, depth] = pending.back();
    pending.pop_back();
    if constexpr (std::is_same_v<decltype(visit(tag, depth)), bool>) {
      if (!visit(tag, depth)) return;
    } else {
      visit(tag, depth);
    }
    for (int i = bkGetZovaTagSubTagCount(tag) - 1; i >= 0; --i) {
      pending.emplace_back(bkGetZovaTagSubTag(tag, i, 0), depth + 1);
    }
  }
}

// Shows every byte outside printable ASCII, and the quote and backslash, as
// an escape, so that outlines differ visibly wherever the trees differ.
inline void AppendEscaped(std::string& out, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      out += "\\x";
      out += kHex[*p >> 4];
      out += kHex[*p & 0x0F];
    } else {
      out += static_cast<char>(*p);
    }
  }
}

// One line per tag, indented by depth: name, attributes, value. Two trees
// with equal outlines have the same content and shape. With `sortAttrs` the
// attributes are listed by name (then value), as canonical XML orders them.
// A child that does not name its holder as parent is marked. Below depth
// kOutlineIndents a line starts with its depth as a number instead of the
// indentation, so the outline of a deep chain stays linear in its size.
constexpr int kOutlineIndents = 32;
inline std::string Outline(ZovaTag* root, bool sortAttrs = false) {
  if (root == nullptr) return "(no tree)\n";
  std::string out;
  ForEachTag(root, [&](ZovaTag* tag, int depth) {
    if (depth < kOutlineIndents) {
      out.append(static_cast<std::size_t>(depth) * 2, ' ');
    } else {
      out += "(depth " + std::to_string(depth) + ") ";
    }
    AppendEscaped(out, bkGetZovaTagName(tag));
    std::vector<std::pair<std::string, std::string>> attrs;
    for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i)
      attrs.emplace_back(bkGetZovaTagAttrName(tag, i), bkGetZovaTagAttrValue(tag, i));
    if (sortAttrs) std::sort(attrs.begin(), attrs.end());
    for (const auto& [name, value] : attrs) {
      out += ' ';
      AppendEscaped(out, name.c_str());
      out += "=\"";
      AppendEscaped(out, value.c_str());
      out += '"';
    }
    out += " [";
    AppendEscaped(out, bkGetZovaTagValue(tag));
    out += "]\n";
    for (int i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) {
      if (bkGetZovaTagParentTag(bkGetZovaTagSubTag(tag, i, 0)) != tag) out += "(child with a wrong parent)\n";
    }
  });
  return out;
}

// The number of tags below and including `root`.
inline std::size_t CountTags(ZovaTag* root) {
  std::size_t count = 0;
  ForEachTag(root, [&](ZovaTag*, int) { ++count; });
  return count;
}

}  // namespace test_support
