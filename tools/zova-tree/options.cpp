#include "options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A positive decimal count that fits an int, since a buffer's size is passed
// to the library as one.
bool ParseChunkBytes(const char* text, std::size_t& bytes) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || value > static_cast<unsigned long long>(INT_MAX)) return false;
  bytes = static_cast<std::size_t>(value);
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: zova-tree [--stats] [--chunk BYTES] FILE\n"
         "  Parses FILE (or standard input for -) with bkZova, feeding it in chunks\n"
         "  of BYTES (default 65536), and prints the tree one tag per line.\n"
         "  --stats  print counts, depth, size, time and speed instead of the tree\n"
         "exit status: 0 done, 1 document rejected, 2 unreadable input or bad usage,\n"
         "  3 out of memory\n";
}

bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error) {
  help = false;
  bool havePath = false;
  for (int i = 1; i < argc; ++i) {
    const char* const arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      help = true;
      return true;
    }
    if (std::strcmp(arg, "--stats") == 0) {
      options.stats = true;
    } else if (std::strcmp(arg, "--chunk") == 0) {
      if (!ParseChunkBytes(i + 1 < argc ? argv[i + 1] : nullptr, options.chunkBytes)) {
        error = "--chunk needs a byte count from 1 to 2147483647";
        return false;
      }
      ++i;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      error = std::string("unknown option ") + arg;
      return false;
    } else if (havePath) {
      error = "only one FILE may be given";
      return false;
    } else {
      options.path = arg;
      havePath = true;
    }
  }
  if (!havePath) {
    error = "no FILE given";
    return false;
  }
  return true;
}
