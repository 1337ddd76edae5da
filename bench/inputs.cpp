/*
 * Builds XML documents in memory from fixed seeds and sizes, or reads one from disk. Each
 * generator appends to a single string and tracks the element count beside it, drawing its
 * choices, if it has any, from its own Random. A table ties each standard name to a generator and
 * a size, and Make runs an entry and stamps the entry's name and scaling flag on the result. Every
 * draw advances the generator's state, so adding, removing or reordering one changes all the text
 * after it.
 */
#include "inputs.h"

#include <cstdio>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

// splitmix64: tiny, fast and identical everywhere, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next() {
    // Only this addition changes the state; the mixing below works on a copy. Any seed will do,
    // zero included.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // In [low, high].
  std::size_t Between(std::size_t low, std::size_t high) {
    // Between(3, 5) takes the draw modulo 3, giving 0 to 2, and adds 3. Low must not exceed high:
    // Between(5, 4) would divide by zero.
    return low + static_cast<std::size_t>(Next() % (high - low + 1));
  }

 private:
  std::uint64_t state;
};

// No word holds a markup character or a quote, so words go into text and attribute values
// unescaped.
const char* const kWords[] = {"alpha", "delivery", "north",     "invoice", "quantum", "river",
                              "stone", "amber",    "logistics", "a",       "to",      "warehouse",
                              "blue",  "customer", "of",        "reserve", "signal",  "eleven"};
const char* const kElementNames[] = {"item", "detail", "entry", "part", "note", "line", "field", "span"};
const char* const kAttrNames[] = {"id", "type", "lang", "status", "ref", "unit", "code", "rank"};

// The length comes from the array type, so tables can grow without other edits, though the same
// draw then picks another entry.
template <std::size_t N>
const char* Pick(Random& random, const char* const (&table)[N]) {
  return table[random.Next() % N];
}

void AppendWords(Random& random, std::string& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    out += Pick(random, kWords);
  }
}

void AppendIndent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// Takes the first `count` names of kAttrNames, so count must not exceed its eight entries; callers
// pass at most four. About half the values are numbers below 100000, the rest one to three words.
void AppendAttributes(Random& random, std::string& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out += ' ';
    out += kAttrNames[i];  // distinct names: expat refuses repeats
    out += "=\"";
    if (random.Next() % 2 == 0) {
      out += std::to_string(random.Next() % 100000);
    } else {
      AppendWords(random, out, random.Between(1, 3));
    }
    out += '"';
  }
}

// One element of a record and its subtree; `levels` counts this element.
// Depth is at most five, so plain recursion is fine here.
std::size_t AppendRecordElement(Random& random, std::string& out, std::size_t depth, std::size_t levels,
                                std::size_t attrCount) {
  // The name is drawn once and kept, because the closing tag must repeat it after the whole
  // subtree has been written.
  const char* const name = depth == 1 ? "record" : Pick(random, kElementNames);
  AppendIndent(out, depth);
  out += '<';
  out += name;
  AppendAttributes(random, out, attrCount);
  out += '>';
  std::size_t elements = 1;
  if (levels == 1) {
    AppendWords(random, out, random.Between(1, 8));
  } else {
    // About a third of the inner elements get text ahead of their children, which makes their
    // content mixed.
    if (random.Next() % 3 == 0) {
      AppendIndent(out, depth + 1);
      AppendWords(random, out, random.Between(2, 6));
    }
    const std::size_t children = random.Between(1, 4);
    for (std::size_t i = 0; i < children; ++i) {
      // The first child always takes levels - 1, so the subtree reaches its full depth: from 4 the
      // first children get 3, 2 and 1. The others stop at random depths. Levels is at least 2
      // here, which keeps the range valid.
      const std::size_t childLevels = i == 0 ? levels - 1 : random.Between(1, levels - 1);
      elements += AppendRecordElement(random, out, depth + 1, childLevels, random.Between(0, 2));
    }
    AppendIndent(out, depth);
  }
  out += "</";
  out += name;
  out += '>';
  return elements;
}

// `<r>`, then `count` times `unit` (which holds one element), then `</r>`.
BenchInput MakeRepeatedInRoot(const char* name, const std::string& unit, std::size_t count) {
  // The extra element is the root: a count of 3 gives 4. The 16 spare bytes in the reserve cover
  // the 7 of the root's two tags.
  BenchInput input{name, {}, count + 1, false};
  std::string& out = input.text;
  out.reserve(count * unit.size() + 16);
  out += "<r>";
  for (std::size_t i = 0; i < count; ++i) out += unit;
  out += "</r>";
  return input;
}

}  // namespace

BenchInput MakeMixed(std::size_t targetBytes) {
  BenchInput input{"mixed", {}, 1, false};
  Random random(1);
  std::string& out = input.text;
  out.reserve(targetBytes + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>";
  // The size is tested only between records, so the text passes targetBytes by part of the last
  // record and the closing tag. The reserve is a hint; a longer record just makes the string grow.
  while (out.size() < targetBytes) {
    input.elements += AppendRecordElement(random, out, 1, random.Between(3, 5), random.Between(2, 4));
  }
  out += "\n</records>\n";
  return input;
}

BenchInput MakeWide(std::size_t count) { return MakeRepeatedInRoot("wide", "<e a=\"1\"/>", count); }

// The outermost `<d>` is itself the root, so elements equals count with nothing added. Each
// element takes 7 bytes, 3 to open and 4 to close, which makes the reserve exact. A count of zero
// would give an empty text, which is no document.
BenchInput MakeDeep(std::size_t count) {
  BenchInput input{"deep", {}, count, false};
  std::string& out = input.text;
  out.reserve(count * 7);
  for (std::size_t i = 0; i < count; ++i) out += "<d>";
  for (std::size_t i = 0; i < count; ++i) out += "</d>";
  return input;
}

BenchInput MakeTextRuns(std::size_t count) { return MakeRepeatedInRoot("text-runs", "word <b/>", count); }

BenchInput MakeTextHeavy(std::size_t targetBytes) {
  // These are the five entities that XML predefines and five character references, decimal and
  // hexadecimal, so the document needs no DTD.
  static const char* const kReferences[] = {"&amp;",  "&lt;",   "&gt;",    "&quot;",   "&apos;",
                                            "&#233;", "&#xE9;", "&#8364;", "&#x263A;", "&#10;"};
  BenchInput input{"text-heavy", {}, 1, false};
  Random random(3);
  std::string& out = input.text;
  out.reserve(targetBytes + 8192);
  out += "<doc>";
  while (out.size() < targetBytes) {
    out += "\n  <p>\n    ";
    const std::size_t words = random.Between(100, 800);
    for (std::size_t i = 0; i < words; ++i) {
      out += Pick(random, kWords);
      // Of 16 equally likely rolls, 3 put a reference after the word, 1 breaks the line and 12 add
      // a plain space.
      const std::uint64_t roll = random.Next() % 16;
      if (roll < 3) {
        out += ' ';
        out += Pick(random, kReferences);
        out += ' ';
      } else if (roll == 3) {
        out += "\n    ";
      } else {
        out += ' ';
      }
    }
    out += "\n  </p>";
    ++input.elements;
  }
  out += "\n</doc>\n";
  return input;
}

BenchInput MakeAttributeHeavy(std::size_t targetBytes) {
  BenchInput input{"attribute-heavy", {}, 1, false};
  Random random(4);
  std::string& out = input.text;
  out.reserve(targetBytes + 4096);
  out += "<items>";
  while (out.size() < targetBytes) {
    out += "\n  <item";
    const std::size_t count = random.Between(8, 16);
    for (std::size_t i = 0; i < count; ++i) {
      // Numbering the attributes from a0 keeps their names distinct within an element, as XML
      // requires.
      out += " a";
      out += std::to_string(i);
      out += "=\"";
      const std::size_t length = random.Between(1, 8);
      for (std::size_t c = 0; c < length; ++c) out += static_cast<char>('a' + random.Next() % 26);
      out += '"';
    }
    out += "/>";
    ++input.elements;
  }
  out += "\n</items>\n";
  return input;
}

// Binary mode keeps line endings as they are in the file. When the file cannot be opened, input is
// left untouched.
bool LoadFileInput(const std::string& path, BenchInput& input) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  input.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const std::size_t slash = path.find_last_of('/');
  // "data/big.xml" becomes "big.xml"; a path without a slash is used whole.
  input.name = slash == std::string::npos ? path : path.substr(slash + 1);
  input.elements = 0;
  input.scaling = false;
  return true;
}

namespace {

struct StandardInput {
  const char* name;
  BenchInput (*make)(std::size_t);
  std::size_t size;  // bytes or elements, as `make` takes it
  bool scaling;
};

// The standard set in the order of the tables; the series steps last.
const StandardInput kStandardInputs[] = {
    {"mixed", MakeMixed, 50u << 20, false},
    {"wide", MakeWide, 1000000, false},
    {"deep", MakeDeep, 1000000, false},
    {"text-runs", MakeTextRuns, 1000000, false},
    {"text-heavy", MakeTextHeavy, 20u << 20, false},
    {"attribute-heavy", MakeAttributeHeavy, 20u << 20, false},
    {"wide-10k", MakeWide, 10000, true},
    {"deep-10k", MakeDeep, 10000, true},
    {"text-runs-10k", MakeTextRuns, 10000, true},
    {"wide-100k", MakeWide, 100000, true},
    {"deep-100k", MakeDeep, 100000, true},
    {"text-runs-100k", MakeTextRuns, 100000, true},
};

// Generators set their family name and a false scaling flag, so both are overwritten: MakeWide
// says "wide" where the entry says "wide-10k".
BenchInput Make(const StandardInput& entry) {
  BenchInput input = entry.make(entry.size);
  input.name = entry.name;
  input.scaling = entry.scaling;
  return input;
}

}  // namespace

// Gives six inputs without the series steps and twelve with them, each generated in full and held
// in memory.
std::vector<BenchInput> MakeStandardInputs(bool withScaling) {
  std::vector<BenchInput> inputs;
  for (const StandardInput& entry : kStandardInputs) {
    if (withScaling || !entry.scaling) inputs.push_back(Make(entry));
  }
  return inputs;
}

bool MakeStandardInput(const std::string& name, BenchInput& input) {
  for (const StandardInput& entry : kStandardInputs) {
    if (name != entry.name) continue;
    input = Make(entry);
    return true;
  }
  return false;
}

// Standard names win over files: a file called "wide" in the current directory is reached only as
// "./wide".
bool MakeNamedInput(const std::string& name, BenchInput& input) {
  if (MakeStandardInput(name, input) || LoadFileInput(name, input)) return true;
  std::fprintf(stderr, "no input %s\n", name.c_str());
  return false;
}
