// Valid cases whose tree cannot equal the tree of their canonical form, each
// with the reason.
#pragma once

#include <vector>

struct KnownDifference {
  const char* id;
  const char* reason;
  mutable bool seen = false;
};

const std::vector<KnownDifference>& KnownDifferences();
