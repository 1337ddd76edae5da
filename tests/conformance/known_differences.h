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

// Cases whose verdict or tree differs between the expat versions that the
// builds link (the Linux library's and the Windows DLLs'), each with the
// reason; the record of results (expat_results.txt) is not held against them.
const std::vector<KnownDifference>& ExpatVersionDifferences();
