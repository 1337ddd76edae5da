// Exhausted memory, one allocation at a time. A program linked with
// fail_at_n.cpp replaces the global allocation functions with ones that,
// while armed, count every allocation and refuse the n-th. The library is a
// shared object whose calls bind to the program's definitions (an ELF loader
// binds them so), so its allocations are the ones refused:
//
// - In a plain Linux build the program replaces malloc, calloc, realloc and
//   free (forwarding to the C library's own), so the allocations of expat,
//   and the library's operator new, which allocates through malloc, are
//   counted and refused alike.
// - Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc, so
//   only operator new is replaced: the library's own allocations are
//   refused, expat's are not.
// - On Windows a DLL's allocations stay bound to its own runtime, so nothing
//   reaches the library; those tests are not run there (the DLL's imports
//   are patched by tests/windows/dll_memory_test.cpp instead). A test
//   program that links the library statically reaches it there too.
#pragma once

#include <cstddef>
#include <functional>

namespace test_support {

// True when expat's allocations are refused too (see above).
bool RefusesExpatAllocations();
// True when the library's allocations reach this program at all: not with
// a Windows DLL, whose allocations stay bound to its own runtime. (The
// test builds that link the library statically define BKZOVA_STATIC.)
inline bool ReachesTheLibrary() {
#if defined(_WIN32) && !defined(BKZOVA_STATIC)
  return false;
#else
  return true;
#endif
}

// What the armed allocations of the present run met.
struct RefusalRun {
  long seen = 0;                // allocations while armed
  long seenThroughNew = 0;      // of those, through operator new
  long newAfterRefusal = 0;     // of those, through operator new after a refusal
  long failAt = 0;              // the one to refuse; 0: none
  long refused = 0;             // refusals so far
  std::size_t refusedSize = 0;  // the size asked for by the refused one
};
const RefusalRun& CurrentRun();
// Starts a run that refuses the `failAt`-th armed allocation; 0 refuses none.
void StartRun(long failAt = 0);

// Arms the refusal for the calls into the library inside its scope.
class Armed {
 public:
  Armed();
  ~Armed();
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

// Runs `scenario` with the n-th armed allocation refused, for n = 1, 2, ...
// until a run in which nothing was refused. After every run it checks that
// the run freed every block that it allocated, counted where this program
// allocates them (malloc in the plain build, so expat's blocks too;
// operator new under the sanitizers, where LeakSanitizer sees the rest).
// Returns the number of runs in which an allocation was refused.
long ForEachRefusedAllocation(const std::function<void()>& scenario);

}  // namespace test_support
