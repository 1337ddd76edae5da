/*
 * Turns the command line into Options and a Request, and holds the fixed texts that Run prints.
 * ParseOptions goes through the arguments once, from left to right, and stops at the first error
 * or at a request for help or the version. ParseChunkBytes checks the one option that takes a
 * value.
 */
#include "options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "bkZova.h"

namespace {

// A positive decimal count that fits an int, since a buffer's size is passed
// to the library as one.
bool ParseChunkBytes(const char* text, std::size_t& bytes) {
  // Checking for a digit first shuts out the leading spaces and signs that strtoull accepts; "-1"
  // would otherwise wrap to a huge value. The pointer is null when --chunk is the last argument.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Text left after the digits, as in "64k", is refused. On overflow strtoull returns its largest
  // value, which the INT_MAX test catches. Zero must not pass: ParseInput would never see a short
  // read, and its loop would not end.
  if (*end != '\0' || value == 0 || value > static_cast<unsigned long long>(INT_MAX)) return false;
  bytes = static_cast<std::size_t>(value);
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: zova-tree [--stats] [--chunk BYTES] [--] FILE\n"
         "       zova-tree --help | --version\n";
}

// Repeats the lines of UsageText and states the default from Options::chunkBytes, so a change to
// either belongs here too.
const char* HelpText() {
  return "usage: zova-tree [--stats] [--chunk BYTES] [--] FILE\n"
         "       zova-tree --help | --version\n"
         "Parses FILE (standard input for -) with bkZova, feeding it in chunks, and\n"
         "prints the tree, one tag per line: the name, the attributes as name=\"value\"\n"
         "in order, and = \"value\" when the tag has text.\n"
         "\n"
         "options:\n"
         "  --stats        print counts, depth, size, time and speed instead of the tree\n"
         "  --chunk BYTES  feed the input in chunks of BYTES (1 to 2147483647; 65536)\n"
         "  --             end of options: the next argument is FILE, even if it\n"
         "                 starts with -\n"
         "  -h, --help     print this text and exit\n"
         "  --version      print the version of bkZova and exit\n"
         "\n"
         "exit status:\n"
         "  0  done\n"
         "  1  the document was rejected (expat's reason, line and column on stderr)\n"
         "  2  the input could not be read, or the command line is wrong\n"
         "  3  memory ran out\n";
}

const char* VersionText() { return "zova-tree (bkZova " BKZOVA_VERSION_STRING ")\n"; }

bool ParseOptions(int argc, char** argv, Options& options, Request& request, std::string& error) {
  request = Request::kRun;
  bool havePath = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* const arg = argv[i];
    // A lone "-" is not an option but the FILE that stands for standard input. After "--" even
    // "--stats" is taken as a FILE.
    const bool isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
    if (!isOption) {
      if (havePath) {
        error = "only one FILE may be given";
        return false;
      }
      options.path = arg;
      havePath = true;
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      request = Request::kHelp;
      // Returns at once, so no FILE is needed and later arguments go unchecked. Earlier mistakes
      // still win: "a b --help" fails at b.
      return true;
    } else if (std::strcmp(arg, "--version") == 0) {
      request = Request::kVersion;
      return true;
    } else if (std::strcmp(arg, "--stats") == 0) {
      options.stats = true;
    } else if (std::strcmp(arg, "--chunk") == 0) {
      if (!ParseChunkBytes(i + 1 < argc ? argv[i + 1] : nullptr, options.chunkBytes)) {
        error = "--chunk needs a byte count from 1 to 2147483647";
        return false;
      }
      // Skips the value just used, which would otherwise be taken as the FILE.
      ++i;
    } else {
      error = std::string("unknown option ") + arg;
      return false;
    }
  }
  if (!havePath) {
    error = "no FILE given";
    return false;
  }
  return true;
}
