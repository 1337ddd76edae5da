// zova-tree: parses a document with bkZova and prints its tree.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bkZova.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zova-tree FILE\n");
    return 2;
  }
  std::FILE* file = std::strcmp(argv[1], "-") == 0 ? stdin : std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "zova-tree: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  ZovaParser* parser = bkCreateZovaParser();
  std::vector<char> buffer(65536);
  int ok = 1;
  while (ok) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    const bool last = got < buffer.size();
    ok = bkParserZovaBuffer(parser, buffer.data(), static_cast<int>(got), last ? 1 : 0);
    if (last) break;
  }
  ZovaTag* root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  if (!ok || root == nullptr) {
    std::fprintf(stderr, "zova-tree: %s: not a well-formed document\n", argv[1]);
    return 1;
  }
  std::vector<std::pair<ZovaTag*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [tag, depth] = stack.back();
    stack.pop_back();
    std::printf("%*s%s", depth * 2, "", bkGetZovaTagName(tag));
    for (int i = 0; i < bkGetZovaTagAttrCount(tag); ++i)
      std::printf(" %s=\"%s\"", bkGetZovaTagAttrName(tag, i), bkGetZovaTagAttrValue(tag, i));
    if (*bkGetZovaTagValue(tag)) std::printf(": %s", bkGetZovaTagValue(tag));
    std::printf("\n");
    for (int i = bkGetZovaTagSubTagCount(tag) - 1; i >= 0; --i)
      stack.push_back({bkGetZovaTagSubTag(tag, i, 0), depth + 1});
  }
  bkDeleteZovaTag(root);
  return 0;
}
