// Deterministic benchmark inputs: the same bytes on every run and machine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct BenchInput {
  std::string name;
  std::string text;
  std::size_t elements = 0;  // number of elements in the document
  bool scaling = false;      // one step of a size series: fewer cases run on it
};

// About 50 MB of records, each 3 to 5 levels deep, indented, with 2 to 4
// attributes on every record and short text in the leaves.
BenchInput MakeMixed(std::size_t targetBytes);
// One root holding `count` children `<e a="1"/>`.
BenchInput MakeWide(std::size_t count);
// `count` elements, each nested in the one before.
BenchInput MakeDeep(std::size_t count);
// One root whose text is split into `count` runs by empty children:
// `word <b/>` repeated, so every run is flushed and appended on its own.
BenchInput MakeTextRuns(std::size_t count);
// Paragraphs of long text full of entity and character references.
BenchInput MakeTextHeavy(std::size_t targetBytes);
// Elements that carry many short attributes each.
BenchInput MakeAttributeHeavy(std::size_t targetBytes);
// A document read from a file; the element count is left at zero.
bool LoadFileInput(const std::string& path, BenchInput& input);

// The standard set: mixed, wide, deep, text-runs, text-heavy,
// attribute-heavy, and the 10k and 100k steps of wide, deep and text-runs
// when `withScaling`.
std::vector<BenchInput> MakeStandardInputs(bool withScaling);
// One input of the standard set by its name (the steps of a series
// included: wide-10k, deep-100k); false for any other name.
bool MakeStandardInput(const std::string& name, BenchInput& input);
// A standard input by its name, or else the document at that path; false,
// after saying so on standard error, when it is neither.
bool MakeNamedInput(const std::string& name, BenchInput& input);
