// The compiler hints of the hot paths, in one place: GCC and Clang get their
// builtins; any other compiler gets the plain forms, which mean the same.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// Which way a branch usually goes, for the layout of the code.
#define BKZOVA_LIKELY(condition) __builtin_expect(!!(condition), 1)
#define BKZOVA_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
// memcpy without <cstring>, for the small fixed-size copies that the
// compiler turns into plain loads and stores.
#define BKZOVA_COPY_BYTES(to, from, count) __builtin_memcpy(to, from, count)
// A hot function that must stay inside its one caller, whatever the
// compiler's estimate of its size.
#define BKZOVA_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#include <cstring>
#define BKZOVA_LIKELY(condition) (condition)
#define BKZOVA_UNLIKELY(condition) (condition)
#define BKZOVA_COPY_BYTES(to, from, count) std::memcpy(to, from, count)
#define BKZOVA_ALWAYS_INLINE inline
#endif
