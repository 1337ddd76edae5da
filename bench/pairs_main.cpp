// Times one case against its floor in interleaved pairs on one input: each
// round runs the floor once and the case once, in alternating order, and
// the ratio of each round is kept. On a busy machine a disturbance then
// lands on both halves of a pair more often than on one, and the median
// ratio moves far less than ratios of separate runs:
//   taskset -c 3 bkzova-bench-pairs parse+free deep 30
// The inputs are those of the timed program, by name (wide-10k and such for
// the steps of a series), or a path of a real document. The heap keeps
// freed memory, as with the timed program's --keep-heap.
//
// Each half of a round runs in a child process of its own, after one
// untimed run there: what one half leaves in the heap (the freed tree's
// chunks, where glibc then places the next large buffer) must not change
// the time of the other. Run in one process, the floor's time moved by a
// fifth with the layout of the library's freed slabs.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "inputs.h"
#include "operations.h"

namespace {

struct Case {
  const char* name;
  std::size_t chunk;
  bool floor;
};

const Case kCases[] = {{"floor", kWholeBuffer, true},
                       {"floor-64k", kChunkBytes, true},
                       {"parse+free", kWholeBuffer, false},
                       {"parse-64k+free", kChunkBytes, false}};

const Case* FindCase(const char* name) {
  for (const Case& c : kCases) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

double SecondsOf(const Case& c, const std::string& text) { return SecondsOfOneRun(text, c.chunk, c.floor); }

// SecondsOf in a fresh child process, after one untimed run there that
// warms its heap and caches as a second run in a row would find them.
double SecondsInChild(const Case& c, const std::string& text) {
  int channel[2];
  if (pipe(channel) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    close(channel[0]);
    SecondsOf(c, text);
    const double seconds = SecondsOf(c, text);
    const bool written = write(channel[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  double seconds = 0;
  const bool readAll = read(channel[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!readAll || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a timed run failed\n");
    std::exit(1);
  }
  return seconds;
}

// The value below which a share `q` of the values lie (0.5: the median).
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s CASE INPUT [ROUNDS]\n", argv[0]);
    return 2;
  }
  const Case* const measured = FindCase(argv[1]);
  if (measured == nullptr || measured->floor) {
    std::fprintf(stderr, "case: parse+free or parse-64k+free\n");
    return 2;
  }
  const Case& floor = *FindCase(measured->chunk == kWholeBuffer ? "floor" : "floor-64k");
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 20;
  if (rounds < 1) {
    std::fprintf(stderr, "rounds: at least one\n");
    return 2;
  }
  mallopt(M_TRIM_THRESHOLD, INT_MAX);

  BenchInput input;
  if (!MakeNamedInput(argv[2], input)) return 2;

  std::vector<double> ratios;
  std::vector<double> floors;
  std::vector<double> cases;
  for (int round = 0; round < rounds; ++round) {
    double floorSeconds;
    double caseSeconds;
    if (round % 2 == 0) {
      floorSeconds = SecondsInChild(floor, input.text);
      caseSeconds = SecondsInChild(*measured, input.text);
    } else {
      caseSeconds = SecondsInChild(*measured, input.text);
      floorSeconds = SecondsInChild(floor, input.text);
    }
    floors.push_back(floorSeconds);
    cases.push_back(caseSeconds);
    ratios.push_back(caseSeconds / floorSeconds);
  }
  const double perElement = input.elements == 0 ? 0 : 1e9 / static_cast<double>(input.elements);
  std::printf(
      "%s %s: median ratio %.3f (quartiles %.3f..%.3f), fastest over fastest %.3f; median %s %.1f ms, %s "
      "%.1f ms",
      measured->name, input.name.c_str(), Quantile(ratios, 0.5), Quantile(ratios, 0.25),
      Quantile(ratios, 0.75),
      *std::min_element(cases.begin(), cases.end()) / *std::min_element(floors.begin(), floors.end()),
      floor.name, Quantile(floors, 0.5) * 1e3, measured->name, Quantile(cases, 0.5) * 1e3);
  if (perElement > 0) {
    std::printf("; ns per element: %s %.1f, %s %.1f", floor.name, Quantile(floors, 0.5) * perElement,
                measured->name, Quantile(cases, 0.5) * perElement);
  }
  std::printf("\n");
  return 0;
}
