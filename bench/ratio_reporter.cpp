/*
 * Gathers the time per iteration of each successful run as benchmark reports it, then prints
 * Markdown tables from those figures once the console output is finished. ReportRuns files the
 * times under the run's name, and the tables look them up as case name, slash, input name, so a
 * benchmark registered under another pattern shows up as missing. A missing time travels as -1 and
 * ends as a dash in its cell. Inputs marked as scaling stay out of the first two tables; the last
 * table picks its inputs by name.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "alloc_counter.h"

namespace {

// The pattern must take exactly one double. Text beyond 63 characters is cut off.
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A missing time is negative, so it gives a dash on either side, and a floor of zero does too
// instead of being divided by. A value of 3 over a floor of 2 gives 1.50.
std::string Ratio(double value, double floor) {
  if (value < 0 || floor <= 0) return "-";
  return Format("%.2f", value / floor);
}

void Row(std::ostream& out, const std::vector<std::string>& cells) {
  out << '|';
  for (const std::string& cell : cells) out << ' ' << cell << " |";
  out << '\n';
}

// The seconds of a run that the tables use: CPU time, but wall-clock time on
// Windows, where Wine's process CPU clock moves in 10 ms steps, too coarse
// for the short cases. Paused timing stops both alike.
double RunSeconds(const benchmark::BenchmarkReporter::Run& run) {
#if defined(_WIN32)
  return run.real_accumulated_time;
#else
  return run.cpu_accumulated_time;
#endif
}

// The second line is the Markdown separator, with one group of dashes per column; three cells give
// |---|---|---|.
void Header(std::ostream& out, const std::vector<std::string>& cells) {
  Row(out, cells);
  out << '|';
  for (std::size_t i = 0; i < cells.size(); ++i) out << "---|";
  out << '\n';
}

}  // namespace

// Both arguments are kept as references and read when the tables are printed, so they must outlive
// the reporter, and memory figures added after construction still appear.
RatioReporter::RatioReporter(const std::vector<BenchInput>& inputList,
                             const std::map<std::string, MemoryFigure>& memoryFigures)
    : inputs(inputList), memory(memoryFigures) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Aggregates such as mean and median arrive here as runs too and would otherwise be counted as
    // further repetitions. The test for zero iterations guards the division below.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    // The accumulated time covers all iterations of the run, hence the division. Each repetition
    // appends one value under the same key.
    secondsByName[run.run_name.function_name].push_back(RunSeconds(run) /
                                                        static_cast<double>(run.iterations));
  }
}

double RatioReporter::Seconds(const std::string& caseName, const std::string& inputName) const {
  const auto found = secondsByName.find(caseName + "/" + inputName);
  if (found == secondsByName.end() || found->second.empty()) return -1;
  // The fastest repetition: on a shared machine, other work only ever adds
  // time, so the minimum is the figure least disturbed by it.
  return *std::min_element(found->second.begin(), found->second.end());
}

void RatioReporter::PrintRatios(std::ostream& out) const {
  std::vector<std::string> header = {"input", "MB", "floor MB/s"};
  for (const CaseInfo& info : AllCases()) {
    // The columns added here must keep the order of the cells added per input below, where the
    // same case is skipped.
    if (info.name != "floor") header.push_back(info.name);
  }
  out << "\nTime as a ratio to the floor on the same input (expat, empty handlers; the 64k cases "
         "against expat fed in the same 64 KiB buffers):\n\n";
  Header(out, header);
  for (const BenchInput& input : inputs) {
    if (input.scaling) continue;
    const double floor = Seconds("floor", input.name);
    const double megabytes = static_cast<double>(input.text.size()) / 1e6;
    // Megabytes are millions of bytes: 50 MB parsed in 0.25 s prints as 200 MB/s.
    std::vector<std::string> cells = {input.name, Format("%.1f", megabytes),
                                      floor > 0 ? Format("%.0f", megabytes / floor) : "-"};
    for (const CaseInfo& info : AllCases()) {
      if (info.name == "floor") continue;
      // Each case is divided by the baseline it names itself, which need not be the plain floor.
      cells.push_back(Ratio(Seconds(info.name, input.name), Seconds(info.baseline, input.name)));
    }
    Row(out, cells);
  }
}

void RatioReporter::PrintMemory(std::ostream& out) const {
  if (!AllocationsCounted()) {
    out << "\nMemory per input byte: not measured here (the heap cannot be counted on this system).\n";
    return;
  }
  std::vector<std::string> header = {"input"};
  // These pointers go into what AllCases() returns, so that container has to last until the rows
  // are printed.
  std::vector<const CaseInfo*> measured;
  for (const CaseInfo& info : AllCases()) {
    if (!info.measuresMemory) continue;
    measured.push_back(&info);
    header.push_back(info.name + " peak");
    // Searching backwards from position 0 tests for a prefix, so floor and floor-64k both get a
    // peak column but no kept column. The rows below repeat this test to stay aligned.
    if (info.name.rfind("floor", 0) != 0) header.push_back(info.name + " kept");
  }
  out << "\nMemory per input byte: the most held at once while the case ran, and what the finished "
         "tree keeps:\n\n";
  Header(out, header);
  for (const BenchInput& input : inputs) {
    if (input.scaling) continue;
    std::vector<std::string> cells = {input.name};
    const double size = static_cast<double>(input.text.size());
    for (const CaseInfo* info : measured) {
      const auto found = memory.find(info->name + "/" + input.name);
      // A case without a valid time shows a dash even if a memory figure was recorded for it.
      const bool have = found != memory.end() && Seconds(info->name, input.name) >= 0;
      cells.push_back(have ? Format("%.2f", static_cast<double>(found->second.peak) / size) : "-");
      if (info->name.rfind("floor", 0) != 0) {
        cells.push_back(have ? Format("%.2f", static_cast<double>(found->second.kept) / size) : "-");
      }
    }
    Row(out, cells);
  }
}

void RatioReporter::PrintScaling(std::ostream& out) const {
  out << "\nTime per element as the document grows (ns per element):\n\n";
  Header(out, {"input", "elements", "floor", "parse+free", "ratio"});
  for (const char* family : {"wide", "deep", "text-runs"}) {
    // The steps of a series from the smallest up.
    std::vector<const BenchInput*> steps;
    for (const BenchInput& input : inputs) {
      // The dash in the prefix keeps wide-10k in the wide family but would leave out a name such
      // as wider. Inputs with no elements are dropped next, because the count is a divisor.
      const bool inFamily = input.name == family || input.name.rfind(std::string(family) + "-", 0) == 0;
      if (inFamily && input.elements != 0) steps.push_back(&input);
    }
    // Order by name would put wide-100k before wide-10k.
    std::sort(steps.begin(), steps.end(),
              [](const BenchInput* a, const BenchInput* b) { return a->elements < b->elements; });
    for (const BenchInput* input : steps) {
      const double floor = Seconds("floor", input->name);
      const double built = Seconds("parse+free", input->name);
      const double count = static_cast<double>(input->elements);
      // Half a second for a million elements prints as 500.0 ns.
      Row(out, {input->name, Format("%.0f", count), floor > 0 ? Format("%.1f", floor * 1e9 / count) : "-",
                built > 0 ? Format("%.1f", built * 1e9 / count) : "-", Ratio(built, floor)});
    }
  }
}

void RatioReporter::Finalize() {
  // The base class finishes its own output first, so the tables come after it on the same stream.
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  PrintRatios(out);
  PrintMemory(out);
  PrintScaling(out);
  out.flush();
}
