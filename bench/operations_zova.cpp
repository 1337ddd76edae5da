#include <expat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <vector>

#include "operations.h"

namespace {

void XMLCALL IgnoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL IgnoreEnd(void*, const XML_Char*) {}
void XMLCALL IgnoreText(void*, const XML_Char*, int) {}

}  // namespace

bool ParseWithExpatOnly(const std::string& text, std::size_t chunk) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  XML_SetUserData(parser, nullptr);
  XML_SetElementHandler(parser, IgnoreStart, IgnoreEnd);
  XML_SetCharacterDataHandler(parser, IgnoreText);
  bool accepted = true;
  if (chunk == kWholeBuffer) {
    accepted = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
  } else {
    // The end is decided by the last flag and not by at, so an empty text still gets its one final
    // call. Ten bytes in chunks of 4 go as 4, 4 and 2, the third being final. A chunk must be
    // above zero, or at would not advance.
    for (std::size_t at = 0; accepted;) {
      const std::size_t count = text.size() - at < chunk ? text.size() - at : chunk;
      const bool last = at + count == text.size();
      accepted =
          XML_Parse(parser, text.data() + at, static_cast<int>(count), last ? 1 : 0) != XML_STATUS_ERROR;
      at += count;
      if (last) break;
    }
  }
  XML_ParserFree(parser);
  return accepted;
}

ZovaTag* ParseWithZova(const std::string& text, std::size_t chunk) {
  ZovaParser* const parser = bkCreateZovaParser();
  if (parser == nullptr) return nullptr;
  bool accepted = true;
  if (chunk == kWholeBuffer) {
    accepted = bkParserZovaBuffer(parser, text.data(), static_cast<int>(text.size()), 1) != 0;
  } else {
    for (std::size_t at = 0; accepted;) {
      const std::size_t count = text.size() - at < chunk ? text.size() - at : chunk;
      const bool last = at + count == text.size();
      accepted = bkParserZovaBuffer(parser, text.data() + at, static_cast<int>(count), last ? 1 : 0) != 0;
      at += count;
      if (last) break;
    }
  }
  // The root has to be fetched before the parser is deleted, since the caller goes on using it
  // afterwards.
  ZovaTag* const root = accepted ? bkGetParserZova(parser, 1) : nullptr;
  bkDeleteZovaParser(parser);
  return root;
}

std::size_t WalkZovaTree(ZovaTag* root) {
  // Depth-first with an explicit stack of (tag, next child): documents may
  // nest a million levels deep.
  struct Step {
    ZovaTag* tag;
    int next;
  };
  std::vector<Step> stack;
  std::size_t sum = 0;
  auto visit = [&sum](ZovaTag* tag) {
    // An empty string adds its terminator, 0. The cast keeps bytes above 127 positive: 0xC3 adds
    // 195.
    sum += static_cast<unsigned char>(bkGetZovaTagName(tag)[0]);
    sum += static_cast<unsigned char>(bkGetZovaTagValue(tag)[0]);
    const int attrs = bkGetZovaTagAttrCount(tag);
    for (int i = 0; i < attrs; ++i) {
      sum += static_cast<unsigned char>(bkGetZovaTagAttrName(tag, i)[0]);
      sum += static_cast<unsigned char>(bkGetZovaTagAttrValue(tag, i)[0]);
    }
  };
  if (root == nullptr) return 0;
  visit(root);
  stack.push_back({root, 0});
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next < bkGetZovaTagSubTagCount(top.tag)) {
      // The index moves on before the push below, which may reallocate the stack and leave top
      // dangling.
      ZovaTag* const child = bkGetZovaTagSubTag(top.tag, top.next++, 0);
      visit(child);
      stack.push_back({child, 0});
    } else {
      stack.pop_back();
    }
  }
  return sum;
}

double SecondsOfOneRun(const std::string& text, std::size_t chunk, bool floor) {
  const auto start = std::chrono::steady_clock::now();
  bool accepted = true;
  if (floor) {
    accepted = ParseWithExpatOnly(text, chunk);
  } else {
    ZovaTag* const root = ParseWithZova(text, chunk);
    accepted = root != nullptr;
    bkDeleteZovaTag(root);
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  if (!accepted) {
    std::fprintf(stderr, "document refused\n");
    std::exit(1);
  }
  return taken.count();
}
