// A user's loop: parse a document in one buffer, free its tree, again, with
// the C library's heap as it comes (no setting keeps freed memory), so that
// a heap that hands the freed tree back to the system makes the next parse
// fault its pages in again. Times parse+free and the floor (expat with empty
// handlers, one buffer) in alternating order in one process, and prints the
// fastest round of each and their ratio. Wall-clock time: what the user waits.
//   bkzova-heap-loop [MEGABYTES | INPUT] [ROUNDS]
//       (default: mixed of 20 MB, 7 rounds; INPUT as for bkzova-bench-pairs)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputs.h"
#include "operations.h"

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: %s [MEGABYTES | INPUT] [ROUNDS]\n", argv[0]);
    return 2;
  }
  BenchInput input;
  const std::string what = argc > 1 ? argv[1] : "20";
  char* end = nullptr;
  const long megabytes = std::strtol(what.c_str(), &end, 10);
  if (!what.empty() && *end == '\0') {
    if (megabytes < 1) {
      std::fprintf(stderr, "megabytes: at least one\n");
      return 2;
    }
    input = MakeMixed(static_cast<std::size_t>(megabytes) * 1000 * 1000);
  } else if (!MakeNamedInput(what, input)) {
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (rounds < 1) {
    std::fprintf(stderr, "rounds: at least one\n");
    return 2;
  }
  std::vector<double> floors;
  std::vector<double> cases;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) floors.push_back(SecondsOfOneRun(input.text, kWholeBuffer, true));
    cases.push_back(SecondsOfOneRun(input.text, kWholeBuffer, false));
    if (round % 2 != 0) floors.push_back(SecondsOfOneRun(input.text, kWholeBuffer, true));
  }
  const double floorBest = *std::min_element(floors.begin(), floors.end());
  const double caseBest = *std::min_element(cases.begin(), cases.end());
  std::printf("parse+free %s %.1f MB, default heap, fastest of %d: %.1f ms, floor %.1f ms, ratio %.2f\n",
              input.name.c_str(), static_cast<double>(input.text.size()) / 1e6, rounds, caseBest * 1e3,
              floorBest * 1e3, caseBest / floorBest);
  return 0;
}
