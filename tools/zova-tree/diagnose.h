// Why a document was rejected. The library reports only that it failed, so
// the input is parsed once more with expat directly to find expat's message
// and the place where it stopped.
#pragma once

#include <string>

// A one-line reason such as "mismatched tag at line 3, column 5". `kept`
// holds the input when it cannot be read again (standard input); otherwise
// the file at `path` is read again.
std::string DiagnoseRejection(const std::string& path, const std::string& kept);
