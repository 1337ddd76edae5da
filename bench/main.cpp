// The benchmark program. Arguments that benchmark does not take are paths
// of real documents to measure beside the generated ones; `--no-scaling`
// leaves out the 10k and 100k steps of the wide, deep and text-runs series.
// `--keep-heap` tells the C library's heap to keep freed memory instead of
// handing it back to the system, for every case alike: a loop that frees a
// large tree and builds the next one then reuses warm pages instead of
// faulting fresh ones in.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cases.h"
#include "inputs.h"
#include "ratio_reporter.h"
#include "streaming.h"

#if defined(BKZOVA_BENCH_LIBXML2)
#include <libxml/parser.h>
#endif

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool withScaling = true;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-scaling") == 0) {
      withScaling = false;
    } else if (std::strcmp(argv[i], "--keep-heap") == 0) {
#if defined(__GLIBC__)
      mallopt(M_TRIM_THRESHOLD, INT_MAX);
      mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
#else
      std::fprintf(stderr, "--keep-heap: glibc's heap only; ignored\n");
#endif
    } else {
      files.emplace_back(argv[i]);
    }
  }
#if defined(BKZOVA_BENCH_LIBXML2)
  xmlInitParser();
#endif
  std::vector<BenchInput> inputs = MakeStandardInputs(withScaling);
  for (const std::string& path : files) {
    BenchInput input;
    if (!LoadFileInput(path, input)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    inputs.push_back(std::move(input));
  }
  std::map<std::string, MemoryFigure> memory;
  RegisterCases(inputs, memory);
  RegisterStreamingCase();
  RatioReporter reporter(inputs, memory);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
