// The command line of zova-tree.
#pragma once

#include <cstddef>
#include <string>

struct Options {
  bool stats = false;
  std::size_t chunkBytes = 64 * 1024;
  std::string path;  // "-" reads standard input
};

// Fills `options` from argv. On a usage error returns false with a message
// in `error`; `help` is set when the user asked for the usage text.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);

const char* UsageText();
