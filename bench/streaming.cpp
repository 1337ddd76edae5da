#include "streaming.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstddef>
#include <string>

#include "bkZova.h"

namespace {

constexpr std::size_t kValueBytes = 16u << 20;
constexpr std::size_t kSmallPiece = 1024;
constexpr std::size_t kLargePiece = 1u << 20;

std::string HugeAttributeDocument() {
  std::string document = "<r><e v='";
  document.append(kValueBytes, 'x');
  document += "'/></r>";
  return document;
}

// Feeds the document in pieces of `piece` bytes, then an empty final
// buffer; false when any call fails or no root comes.
bool FeedInPieces(const std::string& document, std::size_t piece) {
  ZovaParser* const parser = bkCreateZovaParser();
  if (parser == nullptr) return false;
  bool accepted = true;
  for (std::size_t at = 0; accepted && at < document.size(); at += piece) {
    const std::size_t count = document.size() - at < piece ? document.size() - at : piece;
    accepted = bkParserZovaBuffer(parser, document.data() + at, static_cast<int>(count), 0) == 1;
  }
  accepted = accepted && bkParserZovaBuffer(parser, "", 0, 1) == 1;
  ZovaTag* const root = accepted ? bkGetParserZova(parser, 1) : nullptr;
  bkDeleteZovaParser(parser);
  bkDeleteZovaTag(root);
  return root != nullptr;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration feeds both ways, one after the other, so that the two
// figures share the machine's state; the ratio is of their sums.
void StreamingCase(benchmark::State& state) {
  const std::string document = HugeAttributeDocument();
  double small = 0;
  double large = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    const bool largeFed = FeedInPieces(document, kLargePiece);
    const double middle = ThreadSeconds();
    const bool smallFed = FeedInPieces(document, kSmallPiece);
    const double end = ThreadSeconds();
    if (!largeFed || !smallFed) {
      state.SkipWithError("document refused");
      break;
    }
    large += middle - start;
    small += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations == 0 || large <= 0) return;
  state.counters["1KiB_ms"] = small / iterations * 1e3;
  state.counters["1MiB_ms"] = large / iterations * 1e3;
  state.counters["1KiB/1MiB"] = small / large;
}

}  // namespace

void RegisterStreamingCase() {
  benchmark::RegisterBenchmark("streaming/16MiB-attribute-1KiB-vs-1MiB-pieces", StreamingCase)
      ->Unit(benchmark::kMillisecond);
}
