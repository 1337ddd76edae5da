// The command line of zova-tree.
#pragma once

#include <cstddef>
#include <string>

struct Options {
  bool stats = false;
  std::size_t chunkBytes = 64 * 1024;
  std::string path;  // "-" reads standard input
};

enum class Request { kRun, kHelp, kVersion };

// Fills `options` from argv. On a usage error returns false with a message
// in `error`; `request` tells whether the user asked for the help text or
// the version instead of a run. "--" ends the options: every later argument
// is a FILE, even one that starts with "-".
bool ParseOptions(int argc, char** argv, Options& options, Request& request, std::string& error);

// The usage line alone, for a usage error, and the whole help text.
const char* UsageText();
const char* HelpText();
// "zova-tree (bkZova 1.0.0)": the version of the library's header.
const char* VersionText();
