// Helpers shared by the parser tests: owning handles, feeding a document in
// chosen pieces, reading fixtures, and an outline of a tree that two trees can
// be compared by. Nothing here recurses, so the deep documents of the tests
// are safe to describe.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bkZova.h"

namespace parser_test {

struct TagDeleter {
  void operator()(ZovaTag* tag) const { bkDeleteZovaTag(tag); }
};
struct ParserDeleter {
  void operator()(ZovaParser* parser) const { bkDeleteZovaParser(parser); }
};
using TagPtr = std::unique_ptr<ZovaTag, TagDeleter>;
using ParserPtr = std::unique_ptr<ZovaParser, ParserDeleter>;

inline ParserPtr NewParser() { return ParserPtr(bkCreateZovaParser()); }

inline int Feed(ZovaParser* parser, const std::string& bytes, bool final) {
  return bkParserZovaBuffer(parser, bytes.data(), static_cast<int>(bytes.size()), final ? 1 : 0);
}

// Feeds `bytes` cut at the given ascending positions, the last piece with the
// final flag, and returns the detached root (null when any piece failed).
inline TagPtr ParsePieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  ParserPtr parser = NewParser();
  std::size_t begin = 0;
  for (std::size_t cut : cuts) {
    if (Feed(parser.get(), bytes.substr(begin, cut - begin), false) != 1) return nullptr;
    begin = cut;
  }
  if (Feed(parser.get(), bytes.substr(begin), true) != 1) return nullptr;
  return TagPtr(bkGetParserZova(parser.get(), 1));
}

inline TagPtr ParseWhole(const std::string& bytes) { return ParsePieces(bytes, {}); }

inline TagPtr ParseBytewise(const std::string& bytes) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  return ParsePieces(bytes, cuts);
}

// Wall-clock time since construction, for the generous bounds that catch a
// quadratic cost or a hang.
struct Timer {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration Elapsed() const { return std::chrono::steady_clock::now() - start; }
};

// The whole file, or an empty string when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef BKZOVA_TEST_FIXTURES
inline std::string ReadFixture(const std::string& name) {
  return ReadFile(std::string(BKZOVA_TEST_FIXTURES) + "/" + name);
}
#endif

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

// One line per tag, indented by depth: name, attributes, value. With
// `sortAttrs` the attributes are listed by name (then value), as canonical
// XML orders them. Also checks that every child names its holder as parent.
inline std::string Outline(ZovaTag* root, bool sortAttrs = false) {
  if (root == nullptr) return "(no tree)\n";
  std::string out;
  std::vector<std::pair<ZovaTag*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [tag, depth] = stack.back();
    stack.pop_back();
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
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
    for (int i = bkGetZovaTagSubTagCount(tag) - 1; i >= 0; --i) {
      ZovaTag* const child = bkGetZovaTagSubTag(tag, i, 0);
      if (bkGetZovaTagParentTag(child) != tag) out += "(child with a wrong parent)\n";
      stack.emplace_back(child, depth + 1);
    }
  }
  return out;
}

}  // namespace parser_test
