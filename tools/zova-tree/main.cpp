// zova-tree: parses a document with bkZova and prints its tree as an
// indented outline, or statistics about it with --stats.
#include <cstdio>
#include <new>
#include <string>

#include "bkZova.h"
#include "diagnose.h"
#include "feed.h"
#include "options.h"
#include "outline.h"

namespace {

// These values are documented in HelpText's exit status table, so the two must change together.
constexpr int kExitRejected = 1;
// Also returned for a wrong command line.
constexpr int kExitUnreadable = 2;
constexpr int kExitNoMemory = 3;

// The result may point into path, so it is valid only while that string lives unchanged.
const char* Shown(const std::string& path) { return path == "-" ? "(standard input)" : path.c_str(); }

void PrintStats(const FeedResult& input, const TreeStats& tree) {
  // A megabyte is a million bytes here: 5000000 bytes parsed in 0.02 s print as 250.0 MB/s.
  const double megabytes = static_cast<double>(input.inputBytes) / 1e6;
  std::printf("tags: %llu\n", tree.tags);
  std::printf("attributes: %llu\n", tree.attributes);
  std::printf("max depth: %llu\n", tree.maxDepth);
  std::printf("input bytes: %llu\n", input.inputBytes);
  std::printf("parse time: %.6f s\n", input.parseSeconds);
  // Avoids dividing by zero when the clock did not advance during the parse calls.
  if (input.parseSeconds > 0)
    std::printf("speed: %.1f MB/s\n", megabytes / input.parseSeconds);
  else
    std::printf("speed: (too fast to time)\n");
}

// Goes from the options through ParseInput to the printed result, and maps each failure to its
// exit code. Messages go to stderr, so stdout carries only the requested output.
int Run(int argc, char** argv) {
  Options options;
  Request request = Request::kRun;
  std::string error;
  if (!ParseOptions(argc, argv, options, request, error)) {
    std::fprintf(stderr, "zova-tree: %s\n%s(zova-tree --help lists the options)\n", error.c_str(),
                 UsageText());
    return kExitUnreadable;
  }
  // Help and version are answered before any input is opened, and count as success.
  if (request == Request::kHelp) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  if (request == Request::kVersion) {
    std::fputs(VersionText(), stdout);
    return 0;
  }

  FeedResult input = ParseInput(options.path, options.chunkBytes);
  switch (input.status) {
    case FeedResult::kUnreadable:
      std::fprintf(stderr, "zova-tree: %s: %s\n", Shown(options.path), input.readError.c_str());
      return kExitUnreadable;
    case FeedResult::kNoParser:
      std::fprintf(stderr, "zova-tree: out of memory\n");
      return kExitNoMemory;
    // There is no tree to free here, as ParseInput has already deleted whatever was built. The
    // second parse that finds the reason runs only on this path.
    case FeedResult::kRejected:
      std::fprintf(stderr, "zova-tree: %s: not a well-formed document: %s\n", Shown(options.path),
                   DiagnoseRejection(options.path, input.keptInput).c_str());
      return kExitRejected;
    case FeedResult::kBuilt:
      break;
  }
  input.keptInput.clear();

  if (options.stats)
    PrintStats(input, CountTree(input.root));
  else
    PrintOutline(input.root, stdout);
  // kBuilt made this function the owner of the tree, and both printers only read it.
  bkDeleteZovaTag(input.root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Allocation failures in the C++ code arrive as exceptions, while the library's parser reports
  // its own through kNoParser. Both end in the same message and exit code.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A chunk too large for memory, or a tree too large to print.
    std::fprintf(stderr, "zova-tree: out of memory\n");
    return kExitNoMemory;
  }
}
