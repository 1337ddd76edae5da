/*
 * Holds one table of cases, each pairing a timed body with an optional one-off memory measurement,
 * and registers its rows against the inputs. Bodies share one shape: parse or prepare, loop over
 * the state, and mark the run as failed when a document is refused. A registered closure first
 * runs the timed body, then, if that succeeded, measures memory once and keeps the figure in the
 * caller's map. The closures hold raw pointers into the inputs, the map and the static table, so
 * none of these may move or go away before the run ends.
 */
#include "cases.h"

#include <benchmark/benchmark.h>

#include <functional>

#include "alloc_counter.h"
#include "operations.h"

namespace {

using CaseBody = std::function<void(benchmark::State&, const BenchInput&)>;

// Benchmark picks its iteration count from timed work alone; RegisterCases puts this fixed count
// in its place for the cases flagged pausesTiming.
constexpr benchmark::IterationCount kPausedIterations = 5;

void Refuse(benchmark::State& state, const std::string& why) { state.SkipWithError(why.c_str()); }

// Null tells the caller that the run is already marked as failed. Marking does not leave the loop,
// so the caller must break or return itself.
ZovaTag* ParseOrRefuse(benchmark::State& state, const BenchInput& input, std::size_t chunk) {
  ZovaTag* const root = ParseWithZova(input.text, chunk);
  if (root == nullptr) Refuse(state, "document refused");
  return root;
}

void Floor(benchmark::State& state, const BenchInput& input, std::size_t chunk) {
  for (auto _ : state) {
    if (!ParseWithExpatOnly(input.text, chunk)) {
      Refuse(state, "document refused");
      break;
    }
  }
}

// Each tree is freed before the next is built, so memory does not pile up, but with the clock
// stopped, so that only the parse is charged.
void Parse(benchmark::State& state, const BenchInput& input, std::size_t chunk) {
  for (auto _ : state) {
    ZovaTag* const root = ParseOrRefuse(state, input, chunk);
    if (root == nullptr) break;
    state.PauseTiming();
    bkDeleteZovaTag(root);
    state.ResumeTiming();
  }
}

void ParseAndFree(benchmark::State& state, const BenchInput& input, std::size_t chunk) {
  for (auto _ : state) {
    ZovaTag* const root = ParseOrRefuse(state, input, chunk);
    if (root == nullptr) break;
    bkDeleteZovaTag(root);
  }
}

// The mirror of Parse: a fresh tree is built with the clock stopped in every iteration, because a
// tree can be deleted only once.
void Free(benchmark::State& state, const BenchInput& input) {
  for (auto _ : state) {
    state.PauseTiming();
    ZovaTag* const root = ParseOrRefuse(state, input, kWholeBuffer);
    state.ResumeTiming();
    if (root == nullptr) break;
    bkDeleteZovaTag(root);
  }
}

// One source tree, parsed before the loop starts, serves every iteration. The copy is deleted off
// the clock, and the source goes only after the last round.
void Clone(benchmark::State& state, const BenchInput& input) {
  ZovaTag* const root = ParseOrRefuse(state, input, kWholeBuffer);
  if (root == nullptr) return;
  for (auto _ : state) {
    ZovaTag* const copy = bkCloneZovaTag(root);
    state.PauseTiming();
    bkDeleteZovaTag(copy);
    state.ResumeTiming();
  }
  bkDeleteZovaTag(root);
}

// Times the deletion of a tree made by bkCloneZovaTag, where Free times that of a tree made by the
// parser.
void FreeClone(benchmark::State& state, const BenchInput& input) {
  ZovaTag* const root = ParseOrRefuse(state, input, kWholeBuffer);
  if (root == nullptr) return;
  for (auto _ : state) {
    state.PauseTiming();
    ZovaTag* const copy = bkCloneZovaTag(root);
    state.ResumeTiming();
    bkDeleteZovaTag(copy);
  }
  bkDeleteZovaTag(root);
}

void Walk(benchmark::State& state, const BenchInput& input) {
  ZovaTag* const root = ParseOrRefuse(state, input, kWholeBuffer);
  if (root == nullptr) return;
  // The checksum has no other reader, so without DoNotOptimize the compiler could drop the walk.
  for (auto _ : state) benchmark::DoNotOptimize(WalkZovaTree(root));
  bkDeleteZovaTag(root);
}

using PeerParse = bool (*)(const std::string&, std::string&, const BuiltProbe&);

// The time covers building and freeing, since the parse functions do both. The empty BuiltProbe
// has no callback, so Built does nothing here beyond a null test.
void Peer(benchmark::State& state, const BenchInput& input, PeerParse parse) {
  std::string why;
  for (auto _ : state) {
    if (!parse(input.text, why, BuiltProbe{})) {
      Refuse(state, why);
      break;
    }
  }
}

// Memory of one run of each case, taken outside the timed loops.
void NoteHeld(void* context) {
  // The context is the pair that MeasurePeer builds. The level has to be read here, while the
  // peer's tree is alive: once the parse function returns, the tree has been freed.
  auto* const pair = static_cast<std::pair<const AllocationWindow*, MemoryFigure*>*>(context);
  pair->second->kept = pair->first->Held();
}

// Runs only after the timed body has succeeded on the same input. Both figures are read while the
// tree is alive, so kept is the size of the finished tree and peak adds what the parser needed on
// the way.
MemoryFigure MeasureZovaParse(const BenchInput& input, std::size_t chunk) {
  MemoryFigure figure;
  ZovaTag* root = nullptr;
  {
    // Opening a window zeroes counters that all windows share, and closing it stops the counting,
    // so two windows must not overlap.
    AllocationWindow window;
    root = ParseWithZova(input.text, chunk);
    figure.peak = window.Peak();
    figure.kept = window.Held();
  }
  bkDeleteZovaTag(root);
  return figure;
}

// The source is parsed before the window opens, so its bytes stay out and both figures describe
// the copy alone.
MemoryFigure MeasureClone(const BenchInput& input) {
  MemoryFigure figure;
  ZovaTag* const root = ParseWithZova(input.text, kWholeBuffer);
  ZovaTag* copy = nullptr;
  {
    AllocationWindow window;
    copy = bkCloneZovaTag(root);
    figure.peak = window.Peak();
    figure.kept = window.Held();
  }
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(root);
  return figure;
}

MemoryFigure MeasureFloor(const BenchInput& input, std::size_t chunk) {
  AllocationWindow window;
  ParseWithExpatOnly(input.text, chunk);
  // The floor builds no tree, so kept is set to zero rather than read.
  return MemoryFigure{window.Peak(), 0};
}

// Peak is read after the parse function returns and so spans the peer's whole run. Kept is filled
// in midway by NoteHeld and stays zero if the probe is not called.
MemoryFigure MeasurePeer(const BenchInput& input, PeerParse parse) {
  MemoryFigure figure;
  AllocationWindow window;
  std::pair<const AllocationWindow*, MemoryFigure*> context(&window, &figure);
  std::string why;
  parse(input.text, why, BuiltProbe{&NoteHeld, &context});
  figure.peak = window.Peak();
  return figure;
}

// Availability is a function because the peers depend on the build. A null memory entry makes an
// empty std::function, which RegisterCases tests before calling.
struct CaseDefinition {
  CaseInfo info;
  CaseBody body;
  std::function<MemoryFigure(const BenchInput&)> memory;  // empty: not measured
  bool (*available)();
};

bool Always() { return true; }

// Row order is the order of AllCases and of registration. The three flags are measuresMemory,
// runsOnScaling and pausesTiming: "free" has false, false, true, so it has no memory figure, skips
// the series steps and stops the clock. Keep measuresMemory true in exactly the rows that have a
// memory function. Only "floor" and "parse+free" run on scaling inputs, which leaves the latter
// its baseline there.
const std::vector<CaseDefinition>& Definitions() {
  static const std::vector<CaseDefinition> definitions = {
      {{"floor", "floor", true, true, false},
       [](benchmark::State& s, const BenchInput& in) { Floor(s, in, kWholeBuffer); },
       [](const BenchInput& in) { return MeasureFloor(in, kWholeBuffer); },
       Always},
      {{"floor-64k", "floor", true, false, false},
       [](benchmark::State& s, const BenchInput& in) { Floor(s, in, kChunkBytes); },
       [](const BenchInput& in) { return MeasureFloor(in, kChunkBytes); },
       Always},
      {{"parse", "floor", true, false, true},
       [](benchmark::State& s, const BenchInput& in) { Parse(s, in, kWholeBuffer); },
       [](const BenchInput& in) { return MeasureZovaParse(in, kWholeBuffer); },
       Always},
      {{"parse-64k", "floor-64k", true, false, true},
       [](benchmark::State& s, const BenchInput& in) { Parse(s, in, kChunkBytes); },
       [](const BenchInput& in) { return MeasureZovaParse(in, kChunkBytes); },
       Always},
      {{"free", "floor", false, false, true}, Free, nullptr, Always},
      {{"parse+free", "floor", false, true, false},
       [](benchmark::State& s, const BenchInput& in) { ParseAndFree(s, in, kWholeBuffer); },
       nullptr,
       Always},
      {{"parse-64k+free", "floor-64k", false, false, false},
       [](benchmark::State& s, const BenchInput& in) { ParseAndFree(s, in, kChunkBytes); },
       nullptr,
       Always},
      {{"clone", "floor", true, false, true}, Clone, MeasureClone, Always},
      {{"free-clone", "floor", false, false, true}, FreeClone, nullptr, Always},
      {{"walk", "floor", false, false, false}, Walk, nullptr, Always},
      {{"pugixml", "floor", true, false, false},
       [](benchmark::State& s, const BenchInput& in) { Peer(s, in, ParseAndFreeWithPugixml); },
       [](const BenchInput& in) { return MeasurePeer(in, ParseAndFreeWithPugixml); },
       HavePugixml},
      {{"tinyxml2", "floor", true, false, false},
       [](benchmark::State& s, const BenchInput& in) { Peer(s, in, ParseAndFreeWithTinyxml2); },
       [](const BenchInput& in) { return MeasurePeer(in, ParseAndFreeWithTinyxml2); },
       HaveTinyxml2},
      {{"libxml2", "floor", true, false, false},
       [](benchmark::State& s, const BenchInput& in) { Peer(s, in, ParseAndFreeWithLibxml2); },
       [](const BenchInput& in) { return MeasurePeer(in, ParseAndFreeWithLibxml2); },
       HaveLibxml2},
  };
  return definitions;
}

}  // namespace

const std::vector<CaseInfo>& AllCases() {
  static const std::vector<CaseInfo> cases = [] {
    std::vector<CaseInfo> list;
    for (const CaseDefinition& definition : Definitions()) {
      // Peers that were not built in are dropped here by the same test as in RegisterCases, so the
      // list names no case that is never registered.
      if (definition.available()) list.push_back(definition.info);
    }
    return list;
  }();
  return cases;
}

void RegisterCases(const std::vector<BenchInput>& inputs, std::map<std::string, MemoryFigure>& memory) {
  for (const BenchInput& input : inputs) {
    for (const CaseDefinition& definition : Definitions()) {
      if (!definition.available()) continue;
      if (input.scaling && !definition.info.runsOnScaling) continue;
      const std::string key = definition.info.name + "/" + input.name;
      // The closures run long after these loops have ended, so they capture pointers to the
      // elements and a copy of the key, not references to loop variables.
      const BenchInput* const in = &input;
      const CaseDefinition* const def = &definition;
      std::map<std::string, MemoryFigure>* const figures = &memory;
      benchmark::internal::Benchmark* const benchmark =
          benchmark::RegisterBenchmark(key.c_str(), [in, def, figures, key](benchmark::State& state) {
            def->body(state, *in);
            // Every iteration counts as the whole input text, even for cases that never read it,
            // such as "walk", so all throughput figures share one scale.
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                    static_cast<int64_t>(in->text.size()));
            if (def->memory && AllocationsCounted() && !in->scaling && state.error_occurred() == false) {
              // Benchmark may call this closure several times while it settles on an iteration
              // count; the lookup limits the extra run to the first call, and later calls reuse
              // the stored figure.
              if (figures->count(key) == 0) (*figures)[key] = def->memory(*in);
              const MemoryFigure& figure = (*figures)[key];
              const double size = static_cast<double>(in->text.size());
              // Figures are shown relative to the input: a peak of 30 MB on a 10 MB document gives
              // 3.
              state.counters["peak/in"] = static_cast<double>(figure.peak) / size;
              state.counters["kept/in"] = static_cast<double>(figure.kept) / size;
            }
          });
      benchmark->Unit(benchmark::kMillisecond);
      // Cases that pause the clock for work of their own would otherwise
      // run that work for as long again as benchmark takes to time them.
      if (definition.info.pausesTiming) benchmark->Iterations(kPausedIterations);
    }
  }
}
