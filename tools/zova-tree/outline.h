// What zova-tree prints about a tree: the outline, or the statistics.
#pragma once

#include <cstdio>

#include "bkZova.h"

// One line per tag, indented two spaces per level: the name, each attribute
// as name="value" in order, and ` = "value"` when the value is not empty.
// Control characters, quotes and backslashes are escaped. Walks the tree
// with an explicit stack, so any depth is fine.
void PrintOutline(ZovaTag* root, std::FILE* out);

struct TreeStats {
  unsigned long long tags = 0;
  unsigned long long attributes = 0;
  unsigned long long maxDepth = 0;  // the root is at depth 1
};

TreeStats CountTree(ZovaTag* root);
