/*
 * Walks the tree from parent to children with a vector as the stack, each entry pairing a tag with
 * its depth. PrintOutline builds and writes one line per tag, passing names and values through
 * AppendEscaped, while CountTree adds up totals. Neither changes the tree.
 */
#include "outline.h"

#include <string>
#include <utility>
#include <vector>

namespace {

void AppendEscaped(std::string& line, const char* text) {
  static const char kHex[] = "0123456789abcdef";
  // Read as unsigned, since a signed char would make UTF-8 bytes negative, and the test for
  // control characters below would catch them.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    switch (*p) {
      case '"':
        line += "\\\"";
        break;
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      default:
        if (*p < 0x20 || *p == 0x7F) {
          // Two hex digits, high half first: byte 0x1B becomes \x1b.
          line += "\\x";
          line += kHex[*p >> 4];
          line += kHex[*p & 0x0F];
        } else {
          line += static_cast<char>(*p);  // UTF-8 passes through
        }
    }
  }
}

}  // namespace

void PrintOutline(ZovaTag* root, std::FILE* out) {
  // Depth starts at 0 because it sets the indent; CountTree starts at 1 because it counts levels.
  std::vector<std::pair<ZovaTag*, std::size_t>> stack{{root, 0}};
  std::string line;
  while (!stack.empty()) {
    // Must be a copy, as a reference would dangle after pop_back.
    const auto [tag, depth] = stack.back();
    stack.pop_back();
    // Replaces the previous tag's text while reusing the string; depth 3 starts the line with six
    // spaces.
    line.assign(depth * 2, ' ');
    AppendEscaped(line, bkGetZovaTagName(tag));
    const int attrCount = bkGetZovaTagAttrCount(tag);
    for (int i = 0; i < attrCount; ++i) {
      line += ' ';
      AppendEscaped(line, bkGetZovaTagAttrName(tag, i));
      line += "=\"";
      AppendEscaped(line, bkGetZovaTagAttrValue(tag, i));
      line += '"';
    }
    const char* const value = bkGetZovaTagValue(tag);
    if (*value != '\0') {
      line += " = \"";
      AppendEscaped(line, value);
      line += '"';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    // Pushed last to first, so that the first child is printed next.
    for (int i = bkGetZovaTagSubTagCount(tag) - 1; i >= 0; --i)
      stack.emplace_back(bkGetZovaTagSubTag(tag, i, 0), depth + 1);
  }
}

TreeStats CountTree(ZovaTag* root) {
  TreeStats stats;
  std::vector<std::pair<ZovaTag*, unsigned long long>> stack{{root, 1}};
  while (!stack.empty()) {
    const auto [tag, depth] = stack.back();
    stack.pop_back();
    ++stats.tags;
    stats.attributes += static_cast<unsigned long long>(bkGetZovaTagAttrCount(tag));
    // A root without children gives a maximum depth of 1.
    if (depth > stats.maxDepth) stats.maxDepth = depth;
    for (int i = bkGetZovaTagSubTagCount(tag) - 1; i >= 0; --i)
      stack.emplace_back(bkGetZovaTagSubTag(tag, i, 0), depth + 1);
  }
  return stats;
}
