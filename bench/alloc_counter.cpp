// With glibc, replaces malloc and friends with thin forwards to glibc's own
// entry points that keep a running total of usable bytes while a window is
// open. The benchmark runs on one thread, so plain variables suffice.
#include "alloc_counter.h"

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>

#include <cstddef>

// The count both heaps share: the usable bytes of the blocks allocated
// while a window is open, and their peak.
namespace {

bool counting = false;
long long held = 0;
long long peak = 0;

long long UsableBytes(void* block) {
#if defined(_WIN32)
  return static_cast<long long>(_msize(block));
#else
  return static_cast<long long>(malloc_usable_size(block));
#endif
}

void Gained(void* block) {
  if (!counting || block == nullptr) return;
  held += UsableBytes(block);
  if (held > peak) peak = held;
}

void Lost(void* block) {
  if (counting && block != nullptr) held -= UsableBytes(block);
}

// After a realloc of `block` to `size` gave `moved`, the old block counted
// out already: a failed realloc keeps the old block; a zero size frees it.
void Reallocated(void* block, void* moved, std::size_t size) {
  if (moved != nullptr) {
    Gained(moved);
  } else if (size != 0) {
    Gained(block);
  }
}

void StartCounting() {
  held = 0;
  peak = 0;
  counting = true;
}

}  // namespace

AllocationWindow::~AllocationWindow() { counting = false; }

long long AllocationWindow::Held() const { return held; }

long long AllocationWindow::Peak() const { return peak; }
#endif

#if defined(__GLIBC__)
#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

extern "C" {

void* malloc(std::size_t size) {
  void* const block = __libc_malloc(size);
  Gained(block);
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* const block = __libc_calloc(count, size);
  Gained(block);
  return block;
}

void* realloc(void* block, std::size_t size) {
  Lost(block);
  void* const moved = __libc_realloc(block, size);
  Reallocated(block, moved, size);
  return moved;
}

void free(void* block) {
  Lost(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* const block = __libc_memalign(alignment, size);
  Gained(block);
  return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  void* const block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

}  // extern "C"

AllocationWindow::AllocationWindow() { StartCounting(); }

bool AllocationsCounted() { return true; }

#elif defined(_WIN32)
// The DLL allocates through msvcrt.dll, which it imports: its calls, those of
// the expat and the C++ runtime linked into it, go through its import table,
// and so do this program's own (the floor's expat). The entries for malloc,
// calloc, realloc and free in both tables are pointed at forwards to msvcrt
// that keep the total of _msize while a window is open: the bytes asked for,
// without the heap's own headers. Blocks that msvcrt allocates inside itself
// (strdup and the like) are not seen; neither program uses them for a tree.
#include <windows.h>

#include <malloc.h>

#include <cstddef>
#include <cstring>

namespace {

using MallocFunction = void*(__cdecl*)(std::size_t);
using CallocFunction = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFunction = void*(__cdecl*)(void*, std::size_t);
using FreeFunction = void(__cdecl*)(void*);

MallocFunction realMalloc = nullptr;
CallocFunction realCalloc = nullptr;
ReallocFunction realRealloc = nullptr;
FreeFunction realFree = nullptr;

void* __cdecl CountedMalloc(std::size_t size) {
  void* const block = realMalloc(size);
  Gained(block);
  return block;
}

void* __cdecl CountedCalloc(std::size_t count, std::size_t size) {
  void* const block = realCalloc(count, size);
  Gained(block);
  return block;
}

void* __cdecl CountedRealloc(void* block, std::size_t size) {
  Lost(block);
  void* const moved = realRealloc(block, size);
  Reallocated(block, moved, size);
  return moved;
}

void __cdecl CountedFree(void* block) {
  Lost(block);
  realFree(block);
}

template <typename Function>
void* Address(Function function) {
  return reinterpret_cast<void*>(function);
}

// Points the module's msvcrt.dll entries for the four calls at the forwards.
void HookImports(HMODULE module) {
  if (module == nullptr) return;
  auto* const base = reinterpret_cast<unsigned char*>(module);
  const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return;
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "msvcrt.dll") != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* const name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      void* replacement = nullptr;
      if (std::strcmp(name, "malloc") == 0) replacement = Address(&CountedMalloc);
      if (std::strcmp(name, "calloc") == 0) replacement = Address(&CountedCalloc);
      if (std::strcmp(name, "realloc") == 0) replacement = Address(&CountedRealloc);
      if (std::strcmp(name, "free") == 0) replacement = Address(&CountedFree);
      if (replacement == nullptr) continue;
      DWORD was = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
      slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
    }
  }
}

bool Hooked() {
  static const bool hooked = [] {
    HMODULE const msvcrt = GetModuleHandleA("msvcrt.dll");
    if (msvcrt == nullptr) return false;
    realMalloc = reinterpret_cast<MallocFunction>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "malloc")));
    realCalloc = reinterpret_cast<CallocFunction>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "calloc")));
    realRealloc =
        reinterpret_cast<ReallocFunction>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "realloc")));
    realFree = reinterpret_cast<FreeFunction>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "free")));
    if (realMalloc == nullptr || realCalloc == nullptr || realRealloc == nullptr || realFree == nullptr) {
      return false;
    }
    HookImports(GetModuleHandleA(nullptr));
    HookImports(GetModuleHandleA("bkZova.dll"));
    return true;
  }();
  return hooked;
}

}  // namespace

AllocationWindow::AllocationWindow() {
  Hooked();
  StartCounting();
}

bool AllocationsCounted() { return Hooked(); }

#else
// Elsewhere the heap is not counted.
AllocationWindow::AllocationWindow() = default;
AllocationWindow::~AllocationWindow() = default;
long long AllocationWindow::Held() const { return 0; }
long long AllocationWindow::Peak() const { return 0; }
bool AllocationsCounted() { return false; }
#endif
