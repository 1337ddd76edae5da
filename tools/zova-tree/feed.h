// Reading the input and feeding it to a bkZova parser chunk by chunk.
#pragma once

#include <cstddef>
#include <string>

#include "bkZova.h"

struct FeedResult {
  enum Status { kBuilt, kRejected, kUnreadable, kNoParser } status = kUnreadable;
  ZovaTag* root = nullptr;  // owned by the caller when kBuilt
  std::string readError;    // the system's text when kUnreadable
  unsigned long long inputBytes = 0;
  double parseSeconds = 0.0;  // time spent inside the library's parse calls
  std::string keptInput;      // standard input, kept for a second look at a rejection
};

// Parses the file at `path` ("-": standard input) in chunks of `chunkBytes`.
FeedResult ParseInput(const std::string& path, std::size_t chunkBytes);
