// Exhausted memory inside the DLL. A program cannot replace a DLL's own
// operator new, but it can replace what the DLL imports: this program points
// bkZova.dll's import address table entries for the C runtime's malloc,
// calloc and realloc at versions that refuse the n-th allocation. The DLL's
// operator new then throws inside the DLL, and its expat sees a null; every
// export must still return its result or its failure value, with no exception
// reaching this program, and leave its records as they were.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/tree_walk.h"
#include "bkZova.h"

namespace {

using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);

MallocFn realMalloc = nullptr;
CallocFn realCalloc = nullptr;
ReallocFn realRealloc = nullptr;

// Only allocations made while armed count; the one reached when the count
// runs out is refused, and later ones are served again.
bool armed = false;
long allocationsBeforeRefusal = -1;  // negative: none is refused
bool refusalHappened = false;

bool RefuseThisOne() {
  if (!armed || allocationsBeforeRefusal < 0) return false;
  if (allocationsBeforeRefusal-- > 0) return false;
  refusalHappened = true;
  return true;
}

void* __cdecl RefusingMalloc(size_t size) { return RefuseThisOne() ? nullptr : realMalloc(size); }
void* __cdecl RefusingCalloc(size_t count, size_t size) {
  return RefuseThisOne() ? nullptr : realCalloc(count, size);
}
void* __cdecl RefusingRealloc(void* block, size_t size) {
  return RefuseThisOne() ? nullptr : realRealloc(block, size);
}

// Swaps the module's import of `function` from `dll` for `replacement`;
// returns the previous target, or null when the module does not import it.
void* SwapImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The headers and thunks of the target's own width (32 or 64 bits).
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
        return nullptr;
      }
      void* previous = reinterpret_cast<void*>(static_cast<uintptr_t>(slots->u1.Function));
      slots->u1.Function = static_cast<ULONG_PTR>(reinterpret_cast<uintptr_t>(replacement));
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

template <typename Fn>
Fn AsFunction(void* address) {
  return reinterpret_cast<Fn>(address);
}

class DllMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HMODULE module = GetModuleHandleA("bkZova.dll");
    ASSERT_NE(module, nullptr);
    realMalloc = AsFunction<MallocFn>(
        SwapImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&RefusingMalloc)));
    realCalloc = AsFunction<CallocFn>(
        SwapImport(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&RefusingCalloc)));
    realRealloc = AsFunction<ReallocFn>(
        SwapImport(module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&RefusingRealloc)));
    ASSERT_NE(realMalloc, nullptr) << "bkZova.dll does not import malloc from msvcrt.dll";
  }
  static void TearDownTestSuite() {
    HMODULE module = GetModuleHandleA("bkZova.dll");
    if (realMalloc) SwapImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(realMalloc));
    if (realCalloc) SwapImport(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(realCalloc));
    if (realRealloc) SwapImport(module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(realRealloc));
  }

  // Runs `scenario` with the n-th allocation refused, for n = 0, 1, 2, ...
  // until a run needs no more than n allocations. The scenario arms the
  // refusal around its calls into the library only, with Arm() and Disarm();
  // Disarm() tells whether the refusal has happened in this run.
  template <typename Scenario>
  static void ForEveryRefusal(const char* label, Scenario scenario) {
    long n = 0;
    for (;; ++n) {
      ASSERT_LT(n, 100000) << label;
      allocationsBeforeRefusal = n;
      refusalHappened = false;
      scenario();
      armed = false;
      allocationsBeforeRefusal = -1;
      if (!refusalHappened) break;
    }
    EXPECT_GT(n, 0) << label << ": the library should allocate inside the DLL";
  }
  static void Arm() { armed = true; }
  static bool Disarm() {
    armed = false;
    return refusalHappened;
  }
};

using test_support::Outline;

const std::string kLong(300, 'v');  // too long for any small-string buffer

const char kDocument[] =
    "<order id='7' state='open'><line sku='a-1'>first</line>"
    "<line sku='b-2'>second<em>item</em></line><note>caf\xc3\xa9</note></order>";

ZovaTag* ParseWhole() {
  ZovaParser* parser = bkCreateZovaParser();
  ZovaTag* root = nullptr;
  if (parser != nullptr &&
      bkParserZovaBuffer(parser, kDocument, static_cast<int>(sizeof kDocument - 1), 1) == 1) {
    root = bkGetParserZova(parser, 1);
  }
  bkDeleteZovaParser(parser);
  return root;
}

TEST_F(DllMemory, CreateATag) {
  const std::string name = "tag-" + kLong;
  ForEveryRefusal("create", [&] {
    Arm();
    ZovaTag* tag = bkCreateZovaTag(name.c_str());
    const bool refused = Disarm();
    if (refused) {
      EXPECT_EQ(tag, nullptr);
    } else {
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(bkGetZovaTagName(tag), name);
    }
    bkDeleteZovaTag(tag);
  });
}

TEST_F(DllMemory, ChangeValuesAndAttributes) {
  ForEveryRefusal("value and attributes", [&] {
    ZovaTag* tag = bkCreateZovaTag("t");
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(bkSetZovaTagValue(tag, "old"), 1);
    ASSERT_EQ(bkAddZovaTagAttr(tag, "a", "1"), 1);
    Arm();
    const int value = bkSetZovaTagValue(tag, kLong.c_str());
    const int set = bkSetZovaTagAttr(tag, ("name-" + kLong).c_str(), kLong.c_str());
    const int added = bkAddZovaTagAttr(tag, "b", kLong.c_str());
    const int renamed = bkSetZovaTagAttrNameValue(tag, 0, ("z-" + kLong).c_str(), "2");
    const bool refused = Disarm();
    EXPECT_EQ(value + set + added + renamed, refused ? 3 : 4);
    // A refused change has no effect.
    EXPECT_EQ(bkGetZovaTagValue(tag), value == 1 ? kLong : std::string("old"));
    EXPECT_EQ(bkGetZovaTagAttrCount(tag), 1 + set + added);
    EXPECT_EQ(bkGetZovaTagAttrName(tag, 0), renamed == 1 ? "z-" + kLong : std::string("a"));
    bkDeleteZovaTag(tag);
  });
}

TEST_F(DllMemory, AddSubTagsUntilTheListGrows) {
  ForEveryRefusal("add sub-tags", [&] {
    ZovaTag* holder = bkCreateZovaTag("holder");
    ASSERT_NE(holder, nullptr);
    int added = 0;
    for (int i = 0; i < 40; ++i) {
      ZovaTag* child = bkCreateZovaTag("child");
      ASSERT_NE(child, nullptr);
      Arm();
      ZovaTag* result = bkAddZovaTagSubTag(holder, i, child);
      Disarm();
      if (result == nullptr) {
        // Refused: the child is still the caller's root.
        EXPECT_EQ(bkGetZovaTagParentTag(child), nullptr);
        bkDeleteZovaTag(child);
      } else {
        EXPECT_EQ(result, child);
        EXPECT_EQ(bkGetZovaTagParentTag(child), holder);
        ++added;
      }
      EXPECT_EQ(bkGetZovaTagSubTagCount(holder), added);
    }
    bkDeleteZovaTag(holder);
  });
}

TEST_F(DllMemory, CloneATree) {
  ZovaTag* source = ParseWhole();
  ASSERT_NE(source, nullptr);
  const std::string expected = Outline(source);
  ForEveryRefusal("clone", [&] {
    Arm();
    ZovaTag* copy = bkCloneZovaTag(source);
    const bool refused = Disarm();
    if (refused) {
      EXPECT_EQ(copy, nullptr);
    } else {
      EXPECT_EQ(Outline(copy), expected);
    }
    EXPECT_EQ(Outline(source), expected);
    bkDeleteZovaTag(copy);
  });
  bkDeleteZovaTag(source);
}

TEST_F(DllMemory, ParseInTwoBuffers) {
  ZovaTag* reference = ParseWhole();
  ASSERT_NE(reference, nullptr);
  const std::string expected = Outline(reference);
  bkDeleteZovaTag(reference);
  const int size = static_cast<int>(sizeof kDocument - 1);
  ForEveryRefusal("parse", [&] {
    Arm();
    ZovaParser* parser = bkCreateZovaParser();
    int first = 0;
    int second = 0;
    ZovaTag* root = nullptr;
    if (parser != nullptr) {
      first = bkParserZovaBuffer(parser, kDocument, size / 2, 0);
      second = bkParserZovaBuffer(parser, kDocument + size / 2, size - size / 2, 1);
      root = bkGetParserZova(parser, 1);
    }
    const bool refused = Disarm();
    if (refused) {
      // Either the parser could not be made, or the parse failed and left no
      // tree: a refused allocation is never skipped quietly.
      EXPECT_TRUE(parser == nullptr || first == 0 || second == 0);
      EXPECT_EQ(root, nullptr);
    } else {
      EXPECT_EQ(first + second, 2);
      EXPECT_EQ(Outline(root), expected);
    }
    bkDeleteZovaTag(root);
    bkDeleteZovaParser(parser);
  });
}

}  // namespace
