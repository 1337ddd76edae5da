// Prints benchmark's usual lines, then, at the end, tables of each case as a
// ratio to the floor measured on the same input in the same run, the memory
// per input byte, and the time per element of the wide, deep and text-runs
// series.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "cases.h"
#include "inputs.h"

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(const std::vector<BenchInput>& inputs, const std::map<std::string, MemoryFigure>& memory);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  // Least seconds (CPU, or wall-clock on Windows) per iteration of "<case>/<input>" over the
  // repetitions, or a negative number when that case did not run or failed.
  double Seconds(const std::string& caseName, const std::string& inputName) const;
  void PrintRatios(std::ostream& out) const;
  void PrintMemory(std::ostream& out) const;
  void PrintScaling(std::ostream& out) const;

  const std::vector<BenchInput>& inputs;
  const std::map<std::string, MemoryFigure>& memory;
  std::map<std::string, std::vector<double>> secondsByName;
};
