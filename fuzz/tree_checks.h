// Checks shared by the fuzz targets: the rules every tree keeps, and the
// comparison of a copy with its source. Each walk uses an explicit stack, so
// a deep tree cannot exhaust the call stack. A broken rule aborts with a
// message, which libFuzzer reports as a crash.
#pragma once

#include <cstddef>

#include "bkZova.h"

[[noreturn]] void FuzzFail(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : FuzzFail(#condition, __FILE__, __LINE__))

// True for the four bytes that the document builder trims from text.
bool IsTrimmedSpace(char byte);

// Walks the tree below `root` (which must be a root) and checks: every child's
// parent is the tag it was reached from, no tag is reached twice, names are
// never empty, no attribute has an empty name or value. With `parsed`, also
// that no value starts or ends with tab, LF, CR or space. Returns the number
// of tags.
std::size_t CheckTree(ZovaTag* root, bool parsed);

// Checks that `copy` is a root holding the same names, values, attributes
// and shape as `source`, built from tags of its own.
void CheckCopy(ZovaTag* source, ZovaTag* copy);
