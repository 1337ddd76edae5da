#include "streaming.h"

#include <benchmark/benchmark.h>
#include <expat.h>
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
  // The last step may carry at past the end, but the size test runs before the subtraction, so the
  // unsigned difference cannot wrap.
  for (std::size_t at = 0; accepted && at < document.size(); at += piece) {
    const std::size_t count = document.size() - at < piece ? document.size() - at : piece;
    accepted = bkParserZovaBuffer(parser, document.data() + at, static_cast<int>(count), 0) == 1;
  }
  // No piece carries the final flag, so the document is closed by this separate empty call.
  accepted = accepted && bkParserZovaBuffer(parser, "", 0, 1) == 1;
  ZovaTag* const root = accepted ? bkGetParserZova(parser, 1) : nullptr;
  bkDeleteZovaParser(parser);
  // Freeing the tree falls within the caller's timed span. Afterwards root is only compared with
  // null, not followed.
  bkDeleteZovaTag(root);
  return root != nullptr;
}

// CPU time of the calling thread, so time in which other processes hold the processor is not
// counted.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration feeds `document` the baseline's way, then the measured
// way, one after the other, so that the two figures share the machine's
// state; the ratio is of their sums.
template <typename Baseline, typename Measured>
void TimePair(benchmark::State& state, const std::string& document, Baseline baseline, Measured measured,
              const char* baselineName, const char* measuredName, const char* ratioName) {
  double baselineSeconds = 0;
  double measuredSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    const bool baselineFed = baseline(document);
    // One reading ends the first span and starts the second, so no work falls between them.
    const double middle = ThreadSeconds();
    const bool measuredFed = measured(document);
    const double end = ThreadSeconds();
    if (!baselineFed || !measuredFed) {
      state.SkipWithError("document refused");
      // SkipWithError only marks the state and does not leave the loop by itself.
      break;
    }
    baselineSeconds += middle - start;
    measuredSeconds += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  // Both values are divisors below.
  if (iterations == 0 || baselineSeconds <= 0) return;
  state.counters[measuredName] = measuredSeconds / iterations * 1e3;
  state.counters[baselineName] = baselineSeconds / iterations * 1e3;
  // With sums of 1.2 s measured and 0.8 s for the baseline the ratio is 1.5.
  state.counters[ratioName] = measuredSeconds / baselineSeconds;
}

void StreamingCase(benchmark::State& state) {
  TimePair(
      state, HugeAttributeDocument(),
      [](const std::string& document) { return FeedInPieces(document, kLargePiece); },
      [](const std::string& document) { return FeedInPieces(document, kSmallPiece); }, "1MiB_ms", "1KiB_ms",
      "1KiB/1MiB");
}

// About 1 MB of empty elements whose start tags take `tagBytes` each,
// their room spent on a few attributes.
std::string LongTagsDocument(std::size_t tagBytes) {
  std::string tag = "<e";
  for (int i = 0; tag.size() + 3 < tagBytes; ++i) {
    // Three bytes are held back for the closing characters and slack. For 100-byte tags, 95 are
    // left at first, giving a value of 83 and a tag of 91 bytes; then 6 are left, a one-letter
    // value brings it to 98, and the closing makes 100. Long tags get several values of at most
    // 988 bytes.
    const std::size_t left = tagBytes - 3 - tag.size();
    const std::size_t value = left < 16 ? 1 : (left < 1000 ? left : 1000) - 12;
    // The number keeps attribute names distinct, since XML forbids a repeated name within one tag.
    tag += " a" + std::to_string(i) + "='" + std::string(value, 'v') + "'";
  }
  tag += "/>";
  std::string document = "<r>";
  while (document.size() < 1000000) document += tag;
  return document + "</r>";
}

void XMLCALL IgnoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL IgnoreEnd(void*, const XML_Char*) {}
void XMLCALL IgnoreText(void*, const XML_Char*, int) {}

// expat fed the same way, with handlers that do nothing, and its own
// deferral if it has one (an expat before 2.6.0 rescans on every call).
bool ExpatInPieces(const std::string& document, std::size_t piece) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  XML_SetElementHandler(parser, &IgnoreStart, &IgnoreEnd);
  XML_SetCharacterDataHandler(parser, &IgnoreText);
  bool accepted = true;
  for (std::size_t at = 0; accepted && at < document.size(); at += piece) {
    const std::size_t count = document.size() - at < piece ? document.size() - at : piece;
    accepted = XML_Parse(parser, document.data() + at, static_cast<int>(count), 0) != XML_STATUS_ERROR;
  }
  accepted = accepted && XML_Parse(parser, "", 0, 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return accepted;
}

void PiecesCase(benchmark::State& state, std::size_t tagBytes, std::size_t piece) {
  TimePair(
      state, LongTagsDocument(tagBytes),
      [piece](const std::string& document) { return ExpatInPieces(document, piece); },
      [piece](const std::string& document) { return FeedInPieces(document, piece); }, "expat_ms", "bkZova_ms",
      "bkZova/expat");
}

}  // namespace

void RegisterStreamingCase() {
  benchmark::RegisterBenchmark("streaming/16MiB-attribute-1KiB-vs-1MiB-pieces", StreamingCase)
      ->Unit(benchmark::kMillisecond);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{64}}) {
    for (const std::size_t tagBytes : {std::size_t{4000}, std::size_t{100}}) {
      const std::string name = "streaming/1MB-of-" + std::to_string(tagBytes) + "B-start-tags-" +
                               (piece == 1 ? std::string("bytewise") : std::to_string(piece) + "B-pieces");
      benchmark::RegisterBenchmark(name.c_str(), [tagBytes, piece](benchmark::State& state) {
        PiecesCase(state, tagBytes, piece);
      })->Unit(benchmark::kMillisecond);
    }
  }
}
