// The replaced allocation functions of fail_at_n.h and the sweep over them.
#include "fail_at_n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BKZOVA_TEST_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BKZOVA_TEST_SANITIZER 1
#endif
#endif
#ifndef BKZOVA_TEST_SANITIZER
#define BKZOVA_TEST_SANITIZER 0
#endif

// glibc lets a program's own malloc stand for every shared object's, and
// keeps its allocator reachable under these names to forward to.
#if defined(__GLIBC__) && !BKZOVA_TEST_SANITIZER
#define BKZOVA_TEST_REPLACES_MALLOC 1
#else
#define BKZOVA_TEST_REPLACES_MALLOC 0
#endif

namespace {

// Plain values, zero before any constructor runs: the C library allocates
// before main.
struct State {
  bool armed;
  long live;  // blocks allocated and not yet freed, counted at the lowest replaced layer
  test_support::RefusalRun run;
};
State state;

bool RefuseThisOne(std::size_t size) noexcept {
  if (!state.armed) return false;
  if (++state.run.seen != state.run.failAt) return false;
  ++state.run.refused;
  state.run.refusedSize = size;
  return true;
}

// An allocation through operator new, counted before it may be refused.
void CountNew() noexcept {
  if (!state.armed) return;
  ++state.run.seenThroughNew;
  if (state.run.refused > 0) ++state.run.newAfterRefusal;
}

}  // namespace

#if BKZOVA_TEST_REPLACES_MALLOC

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
  if (RefuseThisOne(size)) return nullptr;
  void* const block = __libc_malloc(size);
  if (block != nullptr) ++state.live;
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  if (RefuseThisOne(count * size)) return nullptr;
  void* const block = __libc_calloc(count, size);
  if (block != nullptr) ++state.live;
  return block;
}

void* realloc(void* block, std::size_t size) noexcept {
  if (block != nullptr && size == 0) {
    --state.live;  // freed, as glibc does for a size of zero
    return __libc_realloc(block, size);
  }
  if (RefuseThisOne(size)) return nullptr;  // the old block stays as it was
  void* const moved = __libc_realloc(block, size);
  if (moved != nullptr && block == nullptr) ++state.live;
  return moved;
}

void free(void* block) noexcept {
  if (block != nullptr) --state.live;
  __libc_free(block);
}
}  // extern "C"

namespace {

// operator new takes its memory from malloc above, which counts it and
// refuses it; here it is only marked as the library's own.
void* Allocate(std::size_t size) noexcept {
  CountNew();
  return std::malloc(size == 0 ? 1 : size);
}
void Free(void* block) noexcept { std::free(block); }

}  // namespace

#else  // only operator new is replaced

namespace {

void* Allocate(std::size_t size) noexcept {
  CountNew();
  if (RefuseThisOne(size)) return nullptr;
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++state.live;
  return block;
}
void Free(void* block) noexcept {
  if (block != nullptr) --state.live;
  std::free(block);
}

}  // namespace

#endif

namespace {

void* AllocateOrThrow(std::size_t size) {
  void* const block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace test_support {

bool RefusesExpatAllocations() { return BKZOVA_TEST_REPLACES_MALLOC != 0; }

const RefusalRun& CurrentRun() { return state.run; }

void StartRun(long failAt) {
  state.run = RefusalRun{};
  state.run.failAt = failAt;
}

Armed::Armed() { state.armed = true; }
Armed::~Armed() { state.armed = false; }

long ForEachRefusedAllocation(const std::function<void()>& scenario) {
  for (long n = 1;; ++n) {
    StartRun(n);
    const long liveBefore = state.live;
    scenario();
    state.armed = false;
    // A failed expectation keeps its message, which would count as a leak.
    if (!testing::Test::HasFailure()) {
      EXPECT_EQ(state.live, liveBefore) << "blocks left over after refusing allocation " << n;
    }
    if (state.run.refused == 0) return n - 1;
    if (n == 100000 || testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "stopped at allocation " << n;
      return n;
    }
  }
}

}  // namespace test_support
