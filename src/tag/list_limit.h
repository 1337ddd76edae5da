// The most entries that a sub-tag list or an attribute list holds: counts
// and indexes cross the interface as int, so a list stops at the largest
// int. A list asked to grow past it is refused like exhausted memory
// (std::length_error), before anything changes.
#pragma once

#include <climits>
#include <cstddef>

// The tests compile the library with a small limit, to reach it.
#ifdef BKZOVA_TEST_LIST_LIMIT
constexpr std::size_t kMaxListEntries = BKZOVA_TEST_LIST_LIMIT;
#else
constexpr std::size_t kMaxListEntries = INT_MAX;
#endif
