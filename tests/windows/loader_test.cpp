// Uses bkZova.dll the way a Windows program that was never linked against it
// does: loaded by name at run time, every export looked up by its undecorated
// name and called through cdecl function pointers, with threads coming and
// going while the DLL is loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bkZova.h"

// The build says which Windows target this is; pointers and handles must be
// of its size.
static_assert(sizeof(void*) * 8 == BKZOVA_EXPECTED_BITS, "pointers are not of the target's size");

namespace {

// The 26 exports: name, result, parameters.
#define BKZOVA_EXPORT_LIST(X)                                                  \
  X(bkCreateZovaParser, ZovaParser*, (void))                                   \
  X(bkDeleteZovaParser, void, (ZovaParser*))                                   \
  X(bkParserZovaBuffer, int, (ZovaParser*, const char*, int, int))             \
  X(bkGetParserZova, ZovaTag*, (ZovaParser*, int))                             \
  X(bkCreateZovaTag, ZovaTag*, (const char*))                                  \
  X(bkDeleteZovaTag, void, (ZovaTag*))                                         \
  X(bkGetZovaTagName, const char*, (ZovaTag*))                                 \
  X(bkGetZovaTagValue, const char*, (ZovaTag*))                                \
  X(bkSetZovaTagValue, int, (ZovaTag*, const char*))                           \
  X(bkGetZovaTagParentTag, ZovaTag*, (ZovaTag*))                               \
  X(bkGetZovaTagSubTagCount, int, (ZovaTag*))                                  \
  X(bkGetZovaTagSubTag, ZovaTag*, (ZovaTag*, int, int))                        \
  X(bkAddZovaTagSubTag, ZovaTag*, (ZovaTag*, int, ZovaTag*))                   \
  X(bkDelZovaTagSubTag, int, (ZovaTag*, ZovaTag*))                             \
  X(bkClearZovaTagSubTag, int, (ZovaTag*))                                     \
  X(bkGetZovaTagAttr, const char*, (ZovaTag*, const char*))                    \
  X(bkSetZovaTagAttr, int, (ZovaTag*, const char*, const char*))               \
  X(bkDelZovaTagAttr, int, (ZovaTag*, const char*))                            \
  X(bkClearZovaTagAttr, int, (ZovaTag*))                                       \
  X(bkGetZovaTagAttrCount, int, (ZovaTag*))                                    \
  X(bkGetZovaTagAttrName, const char*, (ZovaTag*, int))                        \
  X(bkGetZovaTagAttrValue, const char*, (ZovaTag*, int))                       \
  X(bkSetZovaTagAttrNameValue, int, (ZovaTag*, int, const char*, const char*)) \
  X(bkAddZovaTagAttr, int, (ZovaTag*, const char*, const char*))               \
  X(bkRemoveZovaTagAttr, int, (ZovaTag*, int))                                 \
  X(bkCloneZovaTag, ZovaTag*, (ZovaTag*))

// Pointer types spelled out with __cdecl; each must be exactly the type of
// the header's declaration, so the header promises the same convention.
#define BKZOVA_POINTER_TYPE(name, result, params)                  \
  using name##_fn = result(__cdecl*) params;                       \
  static_assert(std::is_same<decltype(&::name), name##_fn>::value, \
                #name " is not declared as a cdecl function of this signature");
// On 32-bit Windows the calling convention is part of a function pointer's type, so a stdcall
// declaration fails the assertion here. On 64-bit Windows __cdecl changes nothing, and the check
// covers the result and parameters.
BKZOVA_EXPORT_LIST(BKZOVA_POINTER_TYPE)
#undef BKZOVA_POINTER_TYPE

const char* const kExportNames[] = {
#define BKZOVA_NAME(name, result, params) #name,
    BKZOVA_EXPORT_LIST(BKZOVA_NAME)
#undef BKZOVA_NAME
};

// Every export, resolved from a loaded module.
struct Api {
// Each member bears the name of the export it points to and hides the global declaration inside
// the struct, which is why the types have the separate _fn names.
#define BKZOVA_MEMBER(name, result, params) name##_fn name = nullptr;
  BKZOVA_EXPORT_LIST(BKZOVA_MEMBER)
#undef BKZOVA_MEMBER

  bool Resolve(HMODULE module) {
    // The loop-free expansion has no early exit: after one failed lookup the remaining members are
    // still filled in, and the result stays false.
    bool all = true;
// GetProcAddress returns one generic function pointer type. The step through void* turns it into
// the export's own type without a direct cast between unlike function types.
#define BKZOVA_RESOLVE(name, result, params)                                                  \
  name = reinterpret_cast<name##_fn>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
  all = all && name != nullptr;
    BKZOVA_EXPORT_LIST(BKZOVA_RESOLVE)
#undef BKZOVA_RESOLVE
    return all;
  }
};

// The parser gets a declared encoding, indentation between elements, text mixed with a nested
// element, a two-byte UTF-8 character and an entity. Lengths are taken with strlen, so the text
// must not contain a zero byte.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<order id=\"7\" state=\"open\">\n"
    "  <line sku=\"a-1\" qty=\"2\">first</line>\n"
    "  <line sku=\"b-2\" qty=\"1\">second <em>item</em></line>\n"
    "  <note>caf\xc3\xa9 &amp; more</note>\n"
    "</order>\n";

// Loads the DLL afresh for each test and drops that reference afterwards. A test has to delete its
// trees and parsers before it returns, because the code that frees them leaves with the DLL.
class LoadedDll : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can call through api_
  // without checking its pointers.
  void SetUp() override {
    module_ = LoadLibraryA("bkZova.dll");
    ASSERT_NE(module_, nullptr) << "LoadLibraryA failed with error " << GetLastError();
    ASSERT_TRUE(api_.Resolve(module_));
  }
  // Runs even when SetUp failed, hence the null check: there is no reference to give back if the
  // load did not succeed.
  void TearDown() override {
    if (module_ != nullptr) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }

  // Parses kDocument in two buffers cut inside a tag; the caller owns the root.
  ZovaTag* ParseDocument() const {
    ZovaParser* parser = api_.bkCreateZovaParser();
    if (parser == nullptr) return nullptr;
    const int size = static_cast<int>(std::strlen(kDocument));
    // The XML declaration and its newline take 39 bytes, and 21 more reach just past the opening
    // quote of state's value. The first buffer ends in state=" and the second begins with open, so
    // the parser must carry a half-read attribute across calls.
    const int cut = 60;
    ZovaTag* root = nullptr;
    // The last argument marks the final buffer: 0 for the first, 1 for the second. If the first
    // call fails, && keeps the second from being made and root stays null.
    if (api_.bkParserZovaBuffer(parser, kDocument, cut, 0) == 1 &&
        api_.bkParserZovaBuffer(parser, kDocument + cut, size - cut, 1) == 1) {
      root = api_.bkGetParserZova(parser, 1);
    }
    // The root fetched with 1 is used after this, so it must not depend on the parser any longer.
    api_.bkDeleteZovaParser(parser);
    return root;
  }

  HMODULE module_ = nullptr;
  Api api_;
};

// A plain TEST, since the fixture would hold a reference of its own and the module would still be
// mapped after FreeLibrary.
TEST(Loader, LoadsAndUnloadsWithNoCallInBetween) {
  for (int round = 0; round < 3; ++round) {
    HMODULE module = LoadLibraryA("bkZova.dll");
    ASSERT_NE(module, nullptr) << "round " << round << ", error " << GetLastError();
    // GetModuleHandleA does not raise the reference count, so the single FreeLibrary below
    // balances the load.
    EXPECT_EQ(GetModuleHandleA("bkZova.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
    // The last reference is gone, so the loader has unmapped it.
    EXPECT_EQ(GetModuleHandleA("bkZova.dll"), nullptr);
  }
}

TEST(Loader, ModuleIsAnImageOfTheTarget) {
  EXPECT_EQ(sizeof(void*) * 8, static_cast<size_t>(BKZOVA_EXPECTED_BITS));
  EXPECT_EQ(sizeof(ZovaTag*), sizeof(void*));
  EXPECT_EQ(sizeof(ZovaParser*), sizeof(void*));
  HMODULE module = LoadLibraryA("bkZova.dll");
  ASSERT_NE(module, nullptr);
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  // A process can only load a DLL of its own width, so IMAGE_NT_HEADERS, which follows the width
  // of this program, has the right layout for the module.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
#if BKZOVA_EXPECTED_BITS == 64
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  // High-entropy address randomization applies to 64-bit images only, so the 32-bit branch has no
  // such check.
  EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
#else
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
#endif
  EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
  EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
  // base, dos and nt point into the mapped image, so the release has to come after the last header
  // check.
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoadedDll, ExportsResolveByUndecoratedNamesOnly) {
  for (const char* name : kExportNames) {
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
    // No stdcall or leading-underscore spelling of the same function.
    const std::string underscored = std::string("_") + name;
    EXPECT_EQ(GetProcAddress(module_, underscored.c_str()), nullptr) << underscored;
    // The number after @ is the size of the parameters in bytes, 4 for each on 32-bit Windows. The
    // longest parameter list among the exports has four entries, so 0 to 16 in steps of 4 covers
    // them all; bkGetZovaTagSubTag, with three, would be @12.
    for (int bytes = 0; bytes <= 16; bytes += 4) {
      const std::string stdcall = std::string(name) + "@" + std::to_string(bytes);
      EXPECT_EQ(GetProcAddress(module_, stdcall.c_str()), nullptr) << stdcall;
    }
  }
  // Neither expat nor the entry function is visible from outside.
  for (const char* hidden : {"XML_ParserCreate", "XML_Parse", "DllMain", "DllMain@12"}) {
    EXPECT_EQ(GetProcAddress(module_, hidden), nullptr) << hidden;
  }
}

// The failure value is 0 for exports that return an int and null for those that return a pointer.
TEST_F(LoadedDll, NullHandlesGiveTheFailureValues) {
  EXPECT_EQ(api_.bkParserZovaBuffer(nullptr, "<a/>", 4, 1), 0);
  EXPECT_EQ(api_.bkGetParserZova(nullptr, 1), nullptr);
  EXPECT_EQ(api_.bkGetZovaTagName(nullptr), nullptr);
  EXPECT_EQ(api_.bkSetZovaTagValue(nullptr, "v"), 0);
  EXPECT_EQ(api_.bkGetZovaTagSubTag(nullptr, 0, 1), nullptr);
  EXPECT_EQ(api_.bkAddZovaTagSubTag(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(api_.bkSetZovaTagAttrNameValue(nullptr, -1, nullptr, nullptr), 0);
  EXPECT_EQ(api_.bkGetZovaTagAttrCount(nullptr), 0);
  EXPECT_EQ(api_.bkCloneZovaTag(nullptr), nullptr);
  // The two delete functions return nothing, so coming back from the calls is the whole check.
  // UseTheLibrary relies on this when it deletes handles that may be null.
  api_.bkDeleteZovaParser(nullptr);
  api_.bkDeleteZovaTag(nullptr);
}

// One tree goes through all the steps in order, so the counts and indexes in each part depend on
// the edits made before it.
TEST_F(LoadedDll, ParseWalkEditCloneAndFree) {
  ZovaTag* root = ParseDocument();
  ASSERT_NE(root, nullptr);

  // Walk.
  EXPECT_STREQ(api_.bkGetZovaTagName(root), "order");
  EXPECT_EQ(api_.bkGetZovaTagParentTag(root), nullptr);
  // The two line elements and the note; the indentation between them does not count as sub-tags.
  ASSERT_EQ(api_.bkGetZovaTagSubTagCount(root), 3);
  ASSERT_EQ(api_.bkGetZovaTagAttrCount(root), 2);
  EXPECT_STREQ(api_.bkGetZovaTagAttrName(root, 1), "state");
  EXPECT_STREQ(api_.bkGetZovaTagAttrValue(root, 1), "open");
  EXPECT_STREQ(api_.bkGetZovaTagAttr(root, "id"), "7");
  ZovaTag* first = api_.bkGetZovaTagSubTag(root, 0, 0);
  ZovaTag* second = api_.bkGetZovaTagSubTag(root, 1, 0);
  ZovaTag* note = api_.bkGetZovaTagSubTag(root, 2, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(api_.bkGetZovaTagParentTag(first), root);
  EXPECT_STREQ(api_.bkGetZovaTagValue(first), "first");
  EXPECT_STREQ(api_.bkGetZovaTagAttr(second, "sku"), "b-2");
  // The entity arrives decoded as a plain ampersand, and the two UTF-8 bytes come through
  // unchanged.
  EXPECT_STREQ(api_.bkGetZovaTagValue(note), "caf\xc3\xa9 & more");
  ZovaTag* em = api_.bkGetZovaTagSubTag(second, 0, 0);
  ASSERT_NE(em, nullptr);
  EXPECT_STREQ(api_.bkGetZovaTagName(em), "em");
  // Three sub-tags have indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(api_.bkGetZovaTagSubTag(root, 3, 0), nullptr);
  EXPECT_EQ(api_.bkGetZovaTagSubTag(root, -1, 0), nullptr);

  // Edit: attributes, a value, and a sub-tree moved from one holder to another.
  EXPECT_EQ(api_.bkSetZovaTagAttr(root, "state", "closed"), 1);
  // The attributes go from id, state to id, state, by. Index 0 is then renamed to ref and index 1,
  // state, is removed, which leaves ref="x7" and by="loader". Setting state earlier replaced its
  // value; a second entry would make the final count 3.
  EXPECT_EQ(api_.bkAddZovaTagAttr(root, "by", "loader"), 1);
  EXPECT_EQ(api_.bkSetZovaTagAttrNameValue(root, 0, "ref", "x7"), 1);
  EXPECT_EQ(api_.bkRemoveZovaTagAttr(root, 1), 1);
  EXPECT_EQ(api_.bkDelZovaTagAttr(root, "missing"), 0);
  ASSERT_EQ(api_.bkGetZovaTagAttrCount(root), 2);
  EXPECT_STREQ(api_.bkGetZovaTagAttrName(root, 0), "ref");
  EXPECT_STREQ(api_.bkGetZovaTagAttrValue(root, 1), "loader");
  EXPECT_EQ(api_.bkSetZovaTagValue(note, "rewritten"), 1);
  EXPECT_STREQ(api_.bkGetZovaTagValue(note), "rewritten");
  // em is still held by second here. Adding it to note takes it out of its old holder, so it never
  // has two parents, and second's count drops to 0.
  EXPECT_EQ(api_.bkAddZovaTagSubTag(note, 0, em), em);
  EXPECT_EQ(api_.bkGetZovaTagParentTag(em), note);
  EXPECT_EQ(api_.bkGetZovaTagSubTagCount(second), 0);
  // em now sits under note, and note under root, so root is an ancestor of the tag that would
  // receive it.
  EXPECT_EQ(api_.bkAddZovaTagSubTag(em, 0, root), nullptr);  // would be a cycle

  // Build from scratch and attach.
  ZovaTag* extra = api_.bkCreateZovaTag("extra");
  ASSERT_NE(extra, nullptr);
  // A position beyond the end appends: root has three sub-tags, so 100 puts extra at index 3. From
  // here on root owns it.
  EXPECT_EQ(api_.bkAddZovaTagSubTag(root, 100, extra), extra);
  EXPECT_EQ(api_.bkGetZovaTagSubTag(root, 3, 0), extra);

  // Clone: an independent deep copy.
  ZovaTag* copy = api_.bkCloneZovaTag(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, root);
  EXPECT_EQ(api_.bkGetZovaTagParentTag(copy), nullptr);
  EXPECT_EQ(api_.bkGetZovaTagSubTagCount(copy), 4);
  ZovaTag* copied_note = api_.bkGetZovaTagSubTag(copy, 2, 0);
  ASSERT_NE(copied_note, nullptr);
  EXPECT_STREQ(api_.bkGetZovaTagValue(copied_note), "rewritten");
  EXPECT_EQ(api_.bkGetZovaTagSubTagCount(copied_note), 1);
  // Emptying the copy must leave root with its 2 attributes and 4 sub-tags, which shows that the
  // two trees share no records.
  EXPECT_EQ(api_.bkClearZovaTagAttr(copy), 1);
  EXPECT_EQ(api_.bkClearZovaTagSubTag(copy), 1);
  EXPECT_EQ(api_.bkGetZovaTagAttrCount(root), 2);
  EXPECT_EQ(api_.bkGetZovaTagSubTagCount(root), 4);

  // Detach, delete by handle, free.
  ZovaTag* detached = api_.bkGetZovaTagSubTag(root, 0, 1);
  // The third argument 1 takes the sub-tag out of root and hands it to the caller as a root of its
  // own; with 0, as in the walk above, it stays in place.
  EXPECT_EQ(detached, first);
  EXPECT_EQ(api_.bkGetZovaTagParentTag(detached), nullptr);
  // This deletes extra along with its place in the list, so the handle must not be used again.
  // With first detached before it, root goes from 4 sub-tags to 2: second and note.
  EXPECT_EQ(api_.bkDelZovaTagSubTag(root, extra), 1);
  // A tag that is not a sub-tag of root is refused and left alone, so detached is still the
  // caller's to delete below.
  EXPECT_EQ(api_.bkDelZovaTagSubTag(root, detached), 0);
  EXPECT_EQ(api_.bkGetZovaTagSubTagCount(root), 2);
  api_.bkDeleteZovaTag(detached);
  api_.bkDeleteZovaTag(copy);
  api_.bkDeleteZovaTag(root);
}

TEST_F(LoadedDll, RejectedDocumentGivesNoRoot) {
  ZovaParser* parser = api_.bkCreateZovaParser();
  ASSERT_NE(parser, nullptr);
  // The end tag closes a while b is still open, so the document is not well-formed. Its length is
  // passed without the terminating zero, 10 bytes.
  const char bad[] = "<a><b></a>";
  EXPECT_EQ(api_.bkParserZovaBuffer(parser, bad, static_cast<int>(sizeof bad - 1), 1), 0);
  EXPECT_EQ(api_.bkGetParserZova(parser, 1), nullptr);
  api_.bkDeleteZovaParser(parser);
}

// Each worker parses and edits trees of its own through the shared Api.
void UseTheLibrary(const Api& api, int rounds, int* failures) {
  for (int round = 0; round < rounds; ++round) {
    ZovaParser* parser = api.bkCreateZovaParser();
    const int size = static_cast<int>(std::strlen(kDocument));
    if (parser == nullptr || api.bkParserZovaBuffer(parser, kDocument, size, 1) != 1) {
      // Each thread is given a counter of its own, so the increments need no lock; the starter
      // reads it once the thread has ended.
      ++*failures;
      api.bkDeleteZovaParser(parser);
      continue;
    }
    ZovaTag* root = api.bkGetParserZova(parser, 1);
    api.bkDeleteZovaParser(parser);
    ZovaTag* copy = api.bkCloneZovaTag(root);
    // The tests run left to right and stop at the first problem, so a null handle gets no further
    // and a round adds at most one failure. The attribute is set on the copy, leaving root as
    // parsed.
    if (root == nullptr || copy == nullptr || api.bkGetZovaTagSubTagCount(copy) != 3 ||
        api.bkSetZovaTagAttr(copy, "round", std::to_string(round).c_str()) != 1) {
      ++*failures;
    }
    api.bkDeleteZovaTag(copy);
    api.bkDeleteZovaTag(root);
  }
}

// CreateThread passes a single pointer, so the shared table and the thread's own failure count
// travel together. The table is borrowed and must outlive the thread.
struct WorkerArgs {
  const Api* api;
  int failures;
};

DWORD WINAPI NativeWorker(LPVOID raw) {
  auto* args = static_cast<WorkerArgs*>(raw);
  UseTheLibrary(*args->api, 50, &args->failures);
  return 0;
}

// Calls nothing in the DLL and runs code of this program only, so it can keep waiting while the
// DLL is loaded or unloaded.
DWORD WINAPI IdleWorker(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

TEST_F(LoadedDll, ThreadsStartAndEndWhileLoaded) {
  // Native threads: each start and end is a thread notification to DllMain.
  std::vector<WorkerArgs> args(4, WorkerArgs{&api_, 0});
  std::vector<HANDLE> threads;
  for (WorkerArgs& arg : args) {
    // The thread keeps the address of its element in args. The vector has its full size before the
    // first thread starts and is not resized, so the address stays valid.
    HANDLE thread = CreateThread(nullptr, 0, NativeWorker, &arg, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    threads.push_back(thread);
  }
  // TRUE waits for all the threads, for at most 60000 ms, so a thread stuck in the loader or the
  // library shows up as a failed check instead of a hang.
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000),
            WAIT_OBJECT_0);
  for (HANDLE thread : threads) CloseHandle(thread);
  for (const WorkerArgs& arg : args) EXPECT_EQ(arg.failures, 0);

  // Threads of the C++ runtime, started and ended one after another.
  for (int wave = 0; wave < 3; ++wave) {
    int failures[2] = {0, 0};
    // std::thread copies its arguments; std::cref makes both threads use the fixture's one table.
    // Each gets a different element of failures, and both are read only after the joins.
    std::thread a(UseTheLibrary, std::cref(api_), 20, &failures[0]);
    std::thread b(UseTheLibrary, std::cref(api_), 20, &failures[1]);
    a.join();
    b.join();
    EXPECT_EQ(failures[0] + failures[1], 0) << "wave " << wave;
  }
}

TEST(Loader, ThreadsThatOutliveTheDllOrPredateIt) {
  // A manual-reset event, not signalled at first: it stays set once signalled, so the one SetEvent
  // below releases both idle threads.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  // Started before the load: the DLL sees it end without ever seeing it start.
  HANDLE before = CreateThread(nullptr, 0, IdleWorker, release, 0, nullptr);
  ASSERT_NE(before, nullptr);
  HMODULE module = LoadLibraryA("bkZova.dll");
  ASSERT_NE(module, nullptr);
  Api api;
  ASSERT_TRUE(api.Resolve(module));
  // Started while loaded and still running after the unload.
  HANDLE during = CreateThread(nullptr, 0, IdleWorker, release, 0, nullptr);
  ASSERT_NE(during, nullptr);
  int failures = 0;
  UseTheLibrary(api, 5, &failures);
  EXPECT_EQ(failures, 0);
  // The pointers in api lead into the unmapped image after this, so the library calls are all made
  // before it.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleA("bkZova.dll"), nullptr);
  // Only now may the two threads end: before had been running since ahead of the load, and during
  // has outlived the module it was started under.
  SetEvent(release);
  HANDLE both[] = {before, during};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 60000), WAIT_OBJECT_0);
  // The handles are closed after the wait, when neither thread needs the event any more.
  CloseHandle(before);
  CloseHandle(during);
  CloseHandle(release);
}

}  // namespace
