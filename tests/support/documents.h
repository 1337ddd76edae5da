// Parsing for the tests: feeding a document in chosen pieces and reading the
// fixtures.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bkZova.h"
#include "tag_ptr.h"

namespace test_support {

inline ParserPtr NewParser() { return ParserPtr(bkCreateZovaParser()); }

inline int Feed(ZovaParser* parser, const std::string& bytes, bool final) {
  return bkParserZovaBuffer(parser, bytes.data(), static_cast<int>(bytes.size()), final ? 1 : 0);
}

// Feeds `bytes` cut at the given ascending positions, the last piece with the
// final flag, and returns the detached root (null when any piece failed).
inline TagPtr ParsePieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  ParserPtr parser = NewParser();
  if (parser == nullptr) return nullptr;
  std::size_t begin = 0;
  for (std::size_t cut : cuts) {
    if (Feed(parser.get(), bytes.substr(begin, cut - begin), false) != 1) return nullptr;
    begin = cut;
  }
  if (Feed(parser.get(), bytes.substr(begin), true) != 1) return nullptr;
  return TagPtr(bkGetParserZova(parser.get(), 1));
}

// The root of `bytes` parsed in one buffer, detached, or null when refused.
inline TagPtr ParseWhole(const std::string& bytes) { return ParsePieces(bytes, {}); }

inline TagPtr ParseBytewise(const std::string& bytes) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  return ParsePieces(bytes, cuts);
}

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

}  // namespace test_support
