// Wall-clock time since construction, for the generous bounds that catch a
// quadratic cost or a hang (never for speed goals, which the benchmarks show).
#pragma once

#include <chrono>

namespace test_support {

struct Timer {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration Elapsed() const { return std::chrono::steady_clock::now() - start; }
};

}  // namespace test_support
