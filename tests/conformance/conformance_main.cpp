// Runs every case of the XML conformance suite through the library.
//
// For each case the library's verdict (bkParserZovaBuffer on the whole
// document) must equal the verdict of a plain expat parse of the same bytes:
// the library accepts exactly what expat accepts. An accepted document must
// also give the same tree when fed byte by byte. For a valid case with a
// canonical form, the tree of the document must equal the tree of its
// canonical form, with attributes compared as sorted lists (canonical form
// sorts them). Cases that cannot match are listed, with the reason, in
// known_differences.cpp; any other difference fails the run, and so does a
// listed case that no longer differs.
//
// The run is also held against a record of expat's results: every case's
// verdict and a digest of its tree, in catalog order (expat_results.txt).
// The Linux library and the Windows DLLs link different expat versions, and
// each run is compared with the same record, so a case whose verdict or tree
// differs between them fails unless it is listed, with its reason, among the
// version differences of known_differences.cpp. --write-results rewrites the
// record from this run.
//
// usage: conformance_runner XMLCONF_DIR [RESULTS_FILE [--write-results]]
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../support/documents.h"
#include "../support/tag_ptr.h"
#include "../support/tree_walk.h"
#include "catalog.h"
#include "known_differences.h"

namespace {

using test_support::Outline;
using test_support::ParseBytewise;
using test_support::ParseWhole;
using test_support::ReadFile;
using test_support::TagPtr;

bool ExpatAccepts(const std::string& bytes) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  const bool accepted =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return accepted;
}

// FNV-1a, 64 bits: a stable digest of an outline for the record.
std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// One line of the record: the case's id, expat's verdict, and the digest of
// the tree when the document is accepted.
std::string ResultLine(const ConformanceCase& test, const TagPtr& tree) {
  return test.id + (tree ? " accepted " + Digest(Outline(tree.get())) : std::string(" rejected -"));
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

struct Totals {
  int run = 0;
  int agreed = 0;
  int accepted = 0;
  int splitMatched = 0;
  int canonicalCompared = 0;
  int canonicalMatched = 0;
  int listed = 0;
  int failures = 0;
  // How expat's verdicts, and so the library's, stand against the suite's.
  int notWellFormed = 0;
  int notWellFormedRejected = 0;
  int wellFormed = 0;
  int wellFormedAccepted = 0;
};

void Fail(Totals& totals, const ConformanceCase& test, const std::string& what) {
  ++totals.failures;
  std::printf("FAIL %s (%s, %s): %s\n", test.id.c_str(), test.type.c_str(), test.path.c_str(), what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("conformance: %s\n", XML_ExpatVersion());
  const bool writeResults = argc == 4 && std::string(argv[3]) == "--write-results";
  if (argc < 2 || argc > 4 || (argc == 4 && !writeResults)) {
    std::fprintf(stderr, "usage: conformance_runner XMLCONF_DIR [RESULTS_FILE [--write-results]]\n");
    return 2;
  }
  const std::string resultsPath = argc >= 3 ? argv[2] : "";
  std::vector<std::string> recorded;
  if (!resultsPath.empty() && !writeResults) {
    recorded = ReadLines(resultsPath);
    if (recorded.empty()) {
      std::fprintf(stderr, "conformance: no results recorded in %s\n", resultsPath.c_str());
      return 2;
    }
  }
  std::map<std::string, const KnownDifference*> versionDifferences;
  for (const KnownDifference& entry : ExpatVersionDifferences()) versionDifferences[entry.id] = &entry;
  std::vector<std::string> results;
  const std::string catalog = std::string(argv[1]) + "/xmlconf.xml";
  std::vector<ConformanceCase> cases;
  std::string error;
  if (!ReadCatalog(catalog, cases, error)) {
    std::fprintf(stderr, "conformance: cannot read the catalog: %s\n", error.c_str());
    return 2;
  }

  std::map<std::string, const KnownDifference*> known;
  for (const KnownDifference& entry : KnownDifferences()) known[entry.id] = &entry;

  std::map<std::string, int> listedByReason;
  Totals totals;
  for (const ConformanceCase& test : cases) {
    if (!std::ifstream(test.path)) {
      Fail(totals, test, "cannot read the test document");
      continue;
    }
    const std::string bytes = ReadFile(test.path);  // some cases are empty on purpose
    ++totals.run;

    TagPtr tree = ParseWhole(bytes);
    const bool libraryAccepts = tree != nullptr;
    results.push_back(ResultLine(test, tree));
    if (libraryAccepts == ExpatAccepts(bytes)) {
      ++totals.agreed;
    } else {
      Fail(totals, test,
           libraryAccepts ? "the library accepts what expat rejects"
                          : "the library rejects what expat accepts");
      continue;
    }
    if (test.type == "not-wf") {
      ++totals.notWellFormed;
      if (!libraryAccepts) ++totals.notWellFormedRejected;
    } else if (test.type == "valid" || test.type == "invalid") {
      ++totals.wellFormed;
      if (libraryAccepts) ++totals.wellFormedAccepted;
    }
    if (!libraryAccepts) continue;
    ++totals.accepted;

    const std::string outline = Outline(tree.get());
    TagPtr bytewise = ParseBytewise(bytes);
    if (Outline(bytewise.get()) == outline)
      ++totals.splitMatched;
    else
      Fail(totals, test, "fed byte by byte, the tree differs");

    if (test.type != "valid" || test.output.empty()) continue;
    ++totals.canonicalCompared;
    const std::string canonicalBytes = ReadFile(test.output);
    TagPtr canonical = canonicalBytes.empty() ? nullptr : ParseWhole(canonicalBytes);
    const bool matched = canonical != nullptr && Outline(canonical.get(), true) == Outline(tree.get(), true);
    const auto listed = known.find(test.id);
    if (matched) {
      ++totals.canonicalMatched;
      if (listed != known.end())
        Fail(totals, test, "listed as differing, but now matches its canonical form");
    } else if (listed != known.end()) {
      ++totals.listed;
      listed->second->seen = true;
      ++listedByReason[listed->second->reason];
    } else {
      Fail(totals, test,
           canonical == nullptr
               ? "its canonical form does not parse"
               : "the tree differs from the tree of its canonical form\n--- document:\n" +
                     Outline(tree.get(), true) + "--- canonical form:\n" + Outline(canonical.get(), true));
    }
  }

  // The record: same cases in the same order, same verdicts and trees, but
  // for the listed version differences.
  int versionListed = 0;
  if (writeResults) {
    std::ofstream out(resultsPath, std::ios::binary);
    out << "# expat's verdict and the tree's digest for each case of the XML conformance suite, in catalog "
           "order\n"
           "# (rewritten by conformance_runner XMLCONF_DIR THIS_FILE --write-results)\n";
    for (const std::string& line : results) out << line << '\n';
    if (!out) {
      std::printf("FAIL cannot write %s\n", resultsPath.c_str());
      ++totals.failures;
    }
  } else if (!recorded.empty()) {
    if (recorded.size() != results.size()) {
      std::printf("FAIL %zu results recorded, %zu cases run\n", recorded.size(), results.size());
      ++totals.failures;
    }
    for (std::size_t i = 0; i < recorded.size() && i < results.size(); ++i) {
      if (recorded[i] == results[i]) continue;
      const std::string id = results[i].substr(0, results[i].find(' '));
      const auto listed = versionDifferences.find(id);
      if (listed != versionDifferences.end()) {
        ++versionListed;
        listed->second->seen = true;
        std::printf("listed as differing between expat versions: %s (here: %s): %s\n", id.c_str(),
                    results[i].c_str(), listed->second->reason);
        continue;
      }
      std::printf("FAIL %s: recorded as \"%s\", this expat gives \"%s\"\n", id.c_str(), recorded[i].c_str(),
                  results[i].c_str());
      ++totals.failures;
    }
  }

  for (const auto& [reason, count] : listedByReason)
    std::printf("listed, %d cases: %s\n", count, reason.c_str());
  for (const KnownDifference& entry : KnownDifferences()) {
    if (entry.seen) continue;
    ++totals.failures;
    std::printf("FAIL %s: listed as differing, but no such case differed\n", entry.id);
  }

  std::printf(
      "conformance (for information): %d of %d not-wf cases rejected, %d of %d valid or invalid ones "
      "accepted, as expat decides\n",
      totals.notWellFormedRejected, totals.notWellFormed, totals.wellFormedAccepted, totals.wellFormed);
  std::printf(
      "conformance: %d cases run, %d verdicts agreed with expat (%d accepted, %d of "
      "them also byte by byte), "
      "%d of %d canonical trees matched, %d listed as unable to match, %s, %d failures\n",
      totals.run, totals.agreed, totals.accepted, totals.splitMatched, totals.canonicalMatched,
      totals.canonicalCompared, totals.listed,
      writeResults ? "results recorded"
      : recorded.empty()
          ? "no record compared"
          : (std::to_string(versionListed) + " listed as differing between expat versions").c_str(),
      totals.failures);
  return totals.failures == 0 && totals.run > 0 ? 0 : 1;
}
