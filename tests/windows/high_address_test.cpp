// The 64-bit DLL with every handle and string above 4 GiB. A heap usually
// hands out low addresses first, where a pointer cut to 32 bits somewhere
// (an int, a long, which is 32-bit on Windows, a DWORD) still works by luck.
// This program reserves all free address space below 4 GiB, so that whatever
// the heap adds from then on lies above it, builds trees there, and checks
// that every handle and string comes back intact.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bkZova.h"

namespace {

constexpr std::uint64_t kFourGiB = 0x100000000ull;

bool IsHigh(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer) >= kFourGiB; }

// Reserves every free region below 4 GiB; released again on destruction.
class LowAddressSpaceReserved {
 public:
  LowAddressSpaceReserved() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::uintptr_t granularity = system.dwAllocationGranularity;
    std::uintptr_t address = granularity;
    MEMORY_BASIC_INFORMATION info;
    while (address < kFourGiB && VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) != 0) {
      const std::uintptr_t regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
      if (info.State == MEM_FREE) {
        const std::uintptr_t begin = (address + granularity - 1) / granularity * granularity;
        const std::uintptr_t end = regionEnd < kFourGiB ? regionEnd : kFourGiB;
        if (end > begin) {
          void* block = VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESERVE, PAGE_NOACCESS);
          if (block != nullptr) blocks_.push_back(block);
        }
      }
      address = regionEnd;
    }
  }
  ~LowAddressSpaceReserved() {
    for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
  }
  LowAddressSpaceReserved(const LowAddressSpaceReserved&) = delete;
  LowAddressSpaceReserved& operator=(const LowAddressSpaceReserved&) = delete;

  bool Any() const { return !blocks_.empty(); }

 private:
  std::vector<void*> blocks_;
};

// A document of `records` elements, each with two attributes and a text.
std::string Document(int records) {
  std::string text = "<root>";
  for (int i = 0; i < records; ++i) {
    const std::string n = std::to_string(i);
    text += "<record id=\"" + n + "\" name=\"record number " + n + " with a long name\">text of record " + n +
            " long enough to live outside the tag</record>";
  }
  return text + "</root>";
}

static_assert(sizeof(void*) == 8, "built for 64-bit Windows only");

TEST(HighAddresses, TreesLiveAboveFourGiB) {
  LowAddressSpaceReserved reserved;
  ASSERT_TRUE(reserved.Any());
  const int records = 50000;
  const std::string text = Document(records);

  ZovaParser* parser = bkCreateZovaParser();
  ASSERT_NE(parser, nullptr);
  ASSERT_EQ(bkParserZovaBuffer(parser, text.data(), static_cast<int>(text.size()), 1), 1);
  ZovaTag* root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(bkGetZovaTagSubTagCount(root), records);

  // Most of the tree had to come from above 4 GiB; every part of it must
  // read back as it was parsed.
  int highTags = 0;
  int highStrings = 0;
  for (int i = 0; i < records; ++i) {
    ZovaTag* record = bkGetZovaTagSubTag(root, i, 0);
    ASSERT_NE(record, nullptr) << i;
    highTags += IsHigh(record);
    ASSERT_EQ(bkGetZovaTagParentTag(record), root) << i;
    const std::string n = std::to_string(i);
    const char* value = bkGetZovaTagValue(record);
    ASSERT_NE(value, nullptr);
    highStrings += IsHigh(value);
    EXPECT_EQ(std::string(value), "text of record " + n + " long enough to live outside the tag");
    EXPECT_STREQ(bkGetZovaTagAttr(record, "id"), n.c_str());
    EXPECT_EQ(std::string(bkGetZovaTagAttrValue(record, 1)), "record number " + n + " with a long name");
  }
  EXPECT_GT(highTags, records / 2) << "the heap did not grow above 4 GiB";
  EXPECT_GT(highStrings, records / 2);

  // Moving, cloning and freeing at those addresses.
  ZovaTag* first = bkGetZovaTagSubTag(root, 0, 1);
  ZovaTag* last = bkGetZovaTagSubTag(root, records - 2, 0);
  ASSERT_EQ(bkAddZovaTagSubTag(last, 0, first), first);
  EXPECT_EQ(bkGetZovaTagParentTag(first), last);
  ZovaTag* copy = bkCloneZovaTag(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(bkGetZovaTagSubTagCount(copy), records - 1);
  ZovaTag* copiedLast = bkGetZovaTagSubTag(copy, records - 2, 0);
  ASSERT_NE(copiedLast, nullptr);
  ZovaTag* copiedFirst = bkGetZovaTagSubTag(copiedLast, 0, 0);
  ASSERT_NE(copiedFirst, nullptr);
  EXPECT_EQ(bkGetZovaTagParentTag(copiedFirst), copiedLast);
  EXPECT_STREQ(bkGetZovaTagAttr(copiedFirst, "id"), "0");
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(root);
}

}  // namespace
