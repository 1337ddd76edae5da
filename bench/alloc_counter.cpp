// Replaces malloc and friends with thin forwards to glibc's own entry points
// that keep a running total of usable bytes while a window is open. The
// benchmark runs on one thread, so plain variables suffice.
#include "alloc_counter.h"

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

namespace {

bool counting = false;
long long held = 0;
long long peak = 0;

void Gained(void* block) {
  if (!counting || block == nullptr) return;
  held += static_cast<long long>(malloc_usable_size(block));
  if (held > peak) peak = held;
}

void Lost(void* block) {
  if (counting && block != nullptr) held -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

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
  // A failed realloc keeps the old block; a zero size frees it.
  if (moved != nullptr) {
    Gained(moved);
  } else if (size != 0) {
    Gained(block);
  }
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

AllocationWindow::AllocationWindow() {
  held = 0;
  peak = 0;
  counting = true;
}

AllocationWindow::~AllocationWindow() { counting = false; }

long long AllocationWindow::Held() const { return held; }

long long AllocationWindow::Peak() const { return peak; }

bool AllocationsCounted() { return true; }

#else
// Elsewhere (the Windows DLL) the library allocates through its own C
// runtime, which no replacement in this program sees: nothing is counted.
AllocationWindow::AllocationWindow() = default;
AllocationWindow::~AllocationWindow() = default;
long long AllocationWindow::Held() const { return 0; }
long long AllocationWindow::Peak() const { return 0; }
bool AllocationsCounted() { return false; }
#endif
