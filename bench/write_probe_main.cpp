// How much of a tree's cost is only its memory: expat with empty handlers,
// against the same parse whose start handler writes N bytes per element
// into 2 KiB heap chunks (about what the tree's records and slabs take) and
// never reads them back. Prints the median ratio of 15 interleaved pairs
// for N = 64, 112 and 160, heap keeping freed memory:
//   taskset -c 3 bkzova-write-probe wide
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "inputs.h"

namespace {

constexpr std::size_t kChunkBytes = 2040;

struct Writer {
  std::size_t bytesPerElement = 0;
  char* next = nullptr;
  char* end = nullptr;
  std::vector<char*> chunks;
};

void XMLCALL Write(void* userData, const XML_Char*, const XML_Char**) {
  Writer& writer = *static_cast<Writer*>(userData);
  if (static_cast<std::size_t>(writer.end - writer.next) < writer.bytesPerElement) {
    writer.next = static_cast<char*>(std::malloc(kChunkBytes));
    if (writer.next == nullptr) std::abort();
    writer.end = writer.next + kChunkBytes;
    writer.chunks.push_back(writer.next);
  }
  std::memset(writer.next, 1, writer.bytesPerElement);
  writer.next += writer.bytesPerElement;
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// One parse in one buffer, writing `bytesPerElement` per element (none: the
// floor); the chunks are freed after the parser, as a tree would be.
double Seconds(const std::string& text, std::size_t bytesPerElement) {
  Writer writer;
  writer.bytesPerElement = bytesPerElement;
  const auto start = std::chrono::steady_clock::now();
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &writer);
  XML_SetElementHandler(parser, bytesPerElement == 0 ? NoStart : Write, NoEnd);
  XML_SetCharacterDataHandler(parser, NoText);
  const bool accepted = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  for (char* chunk : writer.chunks) std::free(chunk);
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  if (!accepted) {
    std::fprintf(stderr, "document refused\n");
    std::exit(1);
  }
  return taken.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INPUT\n", argv[0]);
    return 2;
  }
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  BenchInput input;
  if (!MakeNamedInput(argv[1], input)) return 2;
  for (const std::size_t bytes : {std::size_t{64}, std::size_t{112}, std::size_t{160}}) {
    std::vector<double> ratios;
    for (int round = 0; round < 15; ++round) {
      const double floor = Seconds(input.text, 0);
      ratios.push_back(Seconds(input.text, bytes) / floor);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s, %zu bytes per element: median ratio %.3f to expat alone\n", input.name.c_str(), bytes,
                ratios[ratios.size() / 2]);
  }
  return 0;
}
