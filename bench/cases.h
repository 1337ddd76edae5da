// The benchmark cases: for each input the floor, the library's own
// operations and the peers, registered as "<case>/<input>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inputs.h"

struct MemoryFigure {
  long long peak = 0;  // most bytes held at once while the case ran
  long long kept = 0;  // bytes still held by the finished tree
};

struct CaseInfo {
  std::string name;
  std::string baseline;  // the floor case that its ratio refers to
  bool measuresMemory;
  bool runsOnScaling;
  bool pausesTiming;  // stops the clock for work that is not its own
};

// Every case, in the order of the tables.
const std::vector<CaseInfo>& AllCases();

// Registers every case that applies for every input. The inputs and the
// memory map must outlive the benchmark run; memory is measured once per
// case and input, the first time the case runs, and stored under
// "<case>/<input>".
void RegisterCases(const std::vector<BenchInput>& inputs, std::map<std::string, MemoryFigure>& memory);
