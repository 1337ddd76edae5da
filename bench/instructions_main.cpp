// Runs one case once on one input, for counting instructions under
// callgrind, which repeats to the instruction on a busy machine:
//   valgrind --tool=callgrind --toggle-collect=bench_measured_run
//            bkzova-bench-once parse+free mixed
// Only the work inside bench_measured_run is counted. The generated inputs
// are a tenth of the timed program's sizes, to keep callgrind quick; a path
// of a real document may stand in for the input name, and a series input
// may name its size: wide-10k, deep-100k, text-runs-1m. The case `size`
// prints the input's size in bytes, `elements` its number of elements. A
// third argument repeats the case that many times, for a sampling profiler:
//   perf record bkzova-bench-once parse+free deep-1m 20
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "inputs.h"
#include "operations.h"

namespace {

struct Job {
  std::string caseName;
  const BenchInput* input;
  ZovaTag* source;  // parsed beforehand for the cases that need a tree
  ZovaTag* result;  // a tree that the case made, freed afterwards
  std::size_t checksum;
};

// "wide", "deep" or "text-runs" with an optional size step; false for any
// other name.
bool MakeSeriesInput(const std::string& name, BenchInput& input) {
  static const struct {
    const char* suffix;
    std::size_t count;
  } kSteps[] = {{"", 100000}, {"-10k", 10000}, {"-100k", 100000}, {"-1m", 1000000}};
  static const struct {
    const char* family;
    BenchInput (*make)(std::size_t);
  } kFamilies[] = {{"wide", MakeWide}, {"deep", MakeDeep}, {"text-runs", MakeTextRuns}};
  for (const auto& family : kFamilies) {
    for (const auto& step : kSteps) {
      if (name != std::string(family.family) + step.suffix) continue;
      input = family.make(step.count);
      return true;
    }
  }
  return false;
}

bool MakeInput(const std::string& name, BenchInput& input) {
  if (MakeSeriesInput(name, input)) return true;
  if (name == "mixed") {
    input = MakeMixed(5u << 20);
  } else if (name == "text-heavy") {
    input = MakeTextHeavy(2u << 20);
  } else if (name == "attribute-heavy") {
    input = MakeAttributeHeavy(2u << 20);
  } else {
    return LoadFileInput(name, input);
  }
  return true;
}

bool NeedsTree(const std::string& caseName) {
  return caseName == "free" || caseName == "clone" || caseName == "walk";
}

}  // namespace

// The measured region: kept out of line so that callgrind can find it.
extern "C" __attribute__((noinline)) void bench_measured_run(Job* job) {
  const std::string& name = job->caseName;
  const std::string& text = job->input->text;
  if (name == "floor") {
    job->checksum = ParseWithExpatOnly(text, kWholeBuffer);
  } else if (name == "floor-64k") {
    job->checksum = ParseWithExpatOnly(text, kChunkBytes);
  } else if (name == "parse") {
    job->result = ParseWithZova(text, kWholeBuffer);
  } else if (name == "parse-64k") {
    job->result = ParseWithZova(text, kChunkBytes);
  } else if (name == "parse+free") {
    bkDeleteZovaTag(ParseWithZova(text, kWholeBuffer));
  } else if (name == "parse-64k+free") {
    bkDeleteZovaTag(ParseWithZova(text, kChunkBytes));
  } else if (name == "free") {
    bkDeleteZovaTag(job->source);
    job->source = nullptr;
  } else if (name == "clone") {
    job->result = bkCloneZovaTag(job->source);
  } else if (name == "walk") {
    job->checksum = WalkZovaTree(job->source);
  }
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s CASE INPUT [REPEAT]\n", argv[0]);
    return 2;
  }
  BenchInput input;
  if (!MakeInput(argv[2], input)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  if (std::strcmp(argv[1], "size") == 0) {
    std::printf("%zu\n", input.text.size());
    return 0;
  }
  if (std::strcmp(argv[1], "elements") == 0) {
    std::printf("%zu\n", input.elements);
    return 0;
  }
  const long repeat = argc == 4 ? std::atol(argv[3]) : 1;
  Job job{argv[1], &input, nullptr, nullptr, 0};
  for (long round = 0; round < repeat; ++round) {
    if (NeedsTree(job.caseName) && job.source == nullptr) {
      job.source = ParseWithZova(input.text, kWholeBuffer);
      if (job.source == nullptr) return 1;
    }
    bench_measured_run(&job);
    bkDeleteZovaTag(job.result);
    job.result = nullptr;
  }
  std::printf("%zu\n", job.checksum);
  bkDeleteZovaTag(job.source);
  return 0;
}
