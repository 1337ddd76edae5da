// The boundary of every export: no C++ exception may reach the caller.
// Exhausted memory (and a sequence asked to grow past its largest size)
// becomes the export's failure value; the operations leave every record they
// touched usable and freeable.
#pragma once

#include <new>
#include <stdexcept>

#define BKZOVA_BUILDING 1
#include "bkZova.h"

template <typename Result, typename Operation>
Result Guarded(Result failure, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return failure;
  } catch (const std::length_error&) {
    return failure;
  }
}

inline int Truth(bool done) { return done ? 1 : 0; }
