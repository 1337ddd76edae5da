// What a few tags kept from a freed tree still hold on the heap. Parses a
// generated document of records, keeps one record in N (detached from the
// root), frees the rest and reads the C library's count of bytes in use
// (glibc's mallinfo2: chunks in use, headers included, mmapped ones too).
// Beside it, the same records kept as fresh clones, which hold exactly what
// a copy of them needs. Prints a table:
//   bkzova-retention [megabytes of document, default 10]
// glibc counts a chunk held in a thread's cache as in use, so a block taken
// from there would not show; the program runs itself again with that cache
// off.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bkZova.h"
#include "inputs.h"
#include "operations.h"

namespace {

long long BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// The records kept: every `every`-th child of the root, detached.
std::vector<ZovaTag*> KeepEvery(ZovaTag* root, int every) {
  std::vector<ZovaTag*> records;
  for (int i = 0; i < bkGetZovaTagSubTagCount(root); i += every)
    records.push_back(bkGetZovaTagSubTag(root, i, 0));
  // Each detach moves the later records one place to the front.
  for (std::size_t i = 0; i < records.size(); ++i) {
    bkGetZovaTagSubTag(root, static_cast<int>(i * static_cast<std::size_t>(every) - i), 1);
  }
  return records;
}

void FreeAll(const std::vector<ZovaTag*>& tags) {
  for (ZovaTag* tag : tags) bkDeleteZovaTag(tag);
}

struct Kept {
  long long held;        // the kept records after the rest was freed
  long long asClones;    // the same records kept as fresh clones instead
  std::size_t count;     // records kept
  std::size_t elements;  // tags in them
};

std::size_t CountTags(ZovaTag* tag) {
  std::size_t count = 1;
  for (int i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) count += CountTags(bkGetZovaTagSubTag(tag, i, 0));
  return count;  // records are a few levels deep
}

// `fromClone`: the records are kept from a clone of the parsed tree instead
// of from the parsed tree itself.
Kept KeepOneIn(const BenchInput& input, int every, bool fromClone) {
  Kept kept{};
  const long long start = BytesInUse();
  ZovaTag* root = ParseWithZova(input.text, kWholeBuffer);
  if (fromClone) {
    ZovaTag* const copy = bkCloneZovaTag(root);
    bkDeleteZovaTag(root);
    root = copy;
  }
  std::vector<ZovaTag*> records = KeepEvery(root, every);
  bkDeleteZovaTag(root);
  kept.held = BytesInUse() - start;
  kept.count = records.size();
  for (ZovaTag* record : records) kept.elements += CountTags(record);

  std::vector<ZovaTag*> clones;
  clones.reserve(records.size());
  const long long beforeClones = BytesInUse();
  for (ZovaTag* record : records) clones.push_back(bkCloneZovaTag(record));
  kept.asClones = BytesInUse() - beforeClones;
  FreeAll(clones);
  FreeAll(records);
  return kept;
}

void PrintRow(const char* what, const Kept& kept) {
  const double extra = static_cast<double>(kept.held - kept.asClones) / static_cast<double>(kept.count);
  std::printf("| %s (%zu records, %zu tags) | %.2f MB | %.2f MB | %.0f B |\n", what, kept.count,
              kept.elements, static_cast<double>(kept.held) / 1e6, static_cast<double>(kept.asClones) / 1e6,
              extra);
}

void PrintTable(const BenchInput& input) {
  ZovaTag* const root = ParseWithZova(input.text, kWholeBuffer);
  if (root == nullptr) return;
  long long start = BytesInUse();
  ZovaTag* leaf = root;
  while (bkGetZovaTagSubTagCount(leaf) > 0) leaf = bkGetZovaTagSubTag(leaf, 0, 0);
  ZovaTag* const leafClone = bkCloneZovaTag(leaf);
  const long long leafCloneBytes = BytesInUse() - start;
  bkDeleteZovaTag(leafClone);
  start = BytesInUse();
  bkDeleteZovaTag(root);
  const long long treeBytes = start - BytesInUse();

  std::printf("\n*%s*, %.1f MB, tree %.1f MB:\n\n", input.name.c_str(),
              static_cast<double>(input.text.size()) / 1e6, static_cast<double>(treeBytes) / 1e6);
  std::printf("| kept | held | the same kept as fresh clones | held above the clones, per record |\n");
  std::printf("|---|---|---|---|\n");
  std::printf("| one clone of a parsed leaf tag | %lld B | - | - |\n", leafCloneBytes);
  PrintRow("1 record in 100, the rest deleted", KeepOneIn(input, 100, false));
  PrintRow("1 record in 1,000", KeepOneIn(input, 1000, false));
  PrintRow("1 record in 100 of a clone of the tree", KeepOneIn(input, 100, true));
  PrintRow("1 record in 1,000 of a clone", KeepOneIn(input, 1000, true));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kNoThreadCache = "glibc.malloc.tcache_count=0";
  const char* const tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, kNoThreadCache) == nullptr) {
    const std::string setting =
        tunables == nullptr ? kNoThreadCache : std::string(tunables) + ":" + kNoThreadCache;
    setenv("GLIBC_TUNABLES", setting.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("running again without the thread cache");
    return 1;
  }
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const long long start = BytesInUse();
  ZovaTag* const created = bkCreateZovaTag("leaf");
  const long long createdBytes = BytesInUse() - start;
  ZovaTag* const clone = bkCloneZovaTag(created);
  const long long cloneBytes = BytesInUse() - start - createdBytes;
  bkDeleteZovaTag(clone);
  bkDeleteZovaTag(created);
  std::printf("glibc bytes in use (mallinfo2): a created tag `<leaf>` %lld B, a clone of it %lld B\n",
              createdBytes, cloneBytes);
  // Records: the root's children, about 1 KB of text each in *mixed*, 100
  // bytes in *attribute-heavy*.
  PrintTable(MakeMixed(megabytes << 20));
  PrintTable(MakeAttributeHeavy(megabytes << 20));
  return 0;
}
