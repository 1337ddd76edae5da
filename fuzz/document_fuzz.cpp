// Fuzz target: one document, fed in buffers whose sizes come from the input.
//
// Input layout: byte 0 holds flags (bits 0-2: number of cuts; bit 3: a
// negative byte count after the first buffer, which fails the document for
// good; bit 5: delete
// the parser after the first buffer; bit 6: feed more after the final buffer
// while the parser still refers to the root; bit 7: end with an empty final
// buffer); then one byte per cut, the size of that buffer; the rest is the
// document.
//
// The verdict and the tree are compared with a plain expat parse of the same
// bytes in one piece, whose handlers build the expected tree. A parsed tree
// must keep every rule of a tree, and its copy must equal it.
//
// Promptness: the same pieces go, without the final flag, to an expat whose
// reparse deferral is off, which parses whatever each piece completes. After
// every piece the root must be there exactly when that expat has seen the
// outermost element end (for a document of at most 2 KiB, whose tokens all
// fit the promise), and never before; no piece may fail that expat accepts.
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../src/parser/expat_deferral.h"
#include "bkZova.h"
#include "tree_checks.h"

namespace {

struct ExpectedTag {
  std::string name;
  std::string value;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::size_t> children;
};

// What the tree of a document must be: element names and attributes as
// expat reports them (attributes with empty values left out), and as value
// the element's runs of text, each trimmed of tab, LF, CR and space, joined.
struct ExpectedDocument {
  std::vector<ExpectedTag> tags;
  std::vector<std::size_t> open;
  std::string text;

  void Flush() {
    if (open.empty()) return;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmedSpace(text[begin])) ++begin;
    while (end > begin && IsTrimmedSpace(text[end - 1])) --end;
    tags[open.back()].value.append(text, begin, end - begin);
    text.clear();
  }

  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<ExpectedDocument*>(data);
    self->Flush();
    const std::size_t index = self->tags.size();
    self->tags.emplace_back();
    self->tags.back().name = name;
    for (const XML_Char** pair = attrs; pair[0] != nullptr; pair += 2) {
      if (pair[1][0] != '\0') self->tags.back().attrs.emplace_back(pair[0], pair[1]);
    }
    if (!self->open.empty()) self->tags[self->open.back()].children.push_back(index);
    self->open.push_back(index);
  }

  static void XMLCALL End(void* data, const XML_Char*) {
    auto* self = static_cast<ExpectedDocument*>(data);
    self->Flush();
    self->open.pop_back();
  }

  static void XMLCALL Text(void* data, const XML_Char* text, int length) {
    static_cast<ExpectedDocument*>(data)->text.append(text, static_cast<std::size_t>(length));
  }

  // expat's own verdict on the whole document.
  bool Parse(const char* bytes, std::size_t length) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    FUZZ_CHECK(parser != nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Start, &End);
    XML_SetCharacterDataHandler(parser, &Text);
    const bool accepted = XML_Parse(parser, bytes, static_cast<int>(length), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return accepted;
  }
};

// expat fed piece by piece with its deferral off: how far it has got.
class PromptExpat {
 public:
  PromptExpat() : parser(XML_ParserCreate(nullptr)) {
    FUZZ_CHECK(parser != nullptr);
    if (ExpatHasReparseDeferral()) XML_SetReparseDeferralEnabled(parser, XML_FALSE);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Start, &End);
  }
  ~PromptExpat() { XML_ParserFree(parser); }
  PromptExpat(const PromptExpat&) = delete;
  PromptExpat& operator=(const PromptExpat&) = delete;

  // False once expat has refused a piece.
  bool Feed(const char* bytes, std::size_t count) {
    accepting = accepting && XML_Parse(parser, bytes, static_cast<int>(count), 0) != XML_STATUS_ERROR;
    return accepting;
  }
  bool RootEnded() const { return rootEnded; }

 private:
  static void XMLCALL Start(void* data, const XML_Char*, const XML_Char**) {
    ++static_cast<PromptExpat*>(data)->depth;
  }
  static void XMLCALL End(void* data, const XML_Char*) {
    PromptExpat* const self = static_cast<PromptExpat*>(data);
    if (--self->depth == 0) self->rootEnded = true;
  }

  XML_Parser parser;
  std::size_t depth = 0;
  bool rootEnded = false;
  bool accepting = true;
};

void CheckAgainstExpected(ZovaTag* root, const ExpectedDocument& expected) {
  FUZZ_CHECK(!expected.tags.empty());
  std::vector<std::pair<ZovaTag*, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [tag, index] = pending.back();
    pending.pop_back();
    const ExpectedTag& want = expected.tags[index];
    FUZZ_CHECK(want.name == bkGetZovaTagName(tag));
    FUZZ_CHECK(want.value == bkGetZovaTagValue(tag));
    FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagAttrCount(tag)) == want.attrs.size());
    for (std::size_t i = 0; i < want.attrs.size(); ++i) {
      FUZZ_CHECK(want.attrs[i].first == bkGetZovaTagAttrName(tag, static_cast<int>(i)));
      FUZZ_CHECK(want.attrs[i].second == bkGetZovaTagAttrValue(tag, static_cast<int>(i)));
      // Names are unique in a parsed element, so each one finds its own entry.
      FUZZ_CHECK(bkGetZovaTagAttr(tag, want.attrs[i].first.c_str()) ==
                 bkGetZovaTagAttrValue(tag, static_cast<int>(i)));
    }
    FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagSubTagCount(tag)) == want.children.size());
    for (std::size_t i = 0; i < want.children.size(); ++i) {
      pending.emplace_back(bkGetZovaTagSubTag(tag, static_cast<int>(i), 0), want.children[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::size_t at = 1;
  std::vector<std::size_t> sizes;
  for (unsigned cut = 0; cut < (flags & 7u) && at < size; ++cut) sizes.push_back(data[at++]);
  const char* text = reinterpret_cast<const char*>(data + at);
  const std::size_t length = size - at;

  ExpectedDocument expected;
  const bool expatAccepts = expected.Parse(text, length);

  ZovaParser* parser = bkCreateZovaParser();
  FUZZ_CHECK(parser != nullptr);
  const bool emptyFinal = (flags & 0x80u) != 0;
  PromptExpat prompt;
  bool handedOut = false;  // the root was returned without the detach flag
  bool accepted = true;
  std::size_t done = 0;
  for (std::size_t piece = 0; piece <= sizes.size() && accepted; ++piece) {
    const std::size_t take = piece < sizes.size() ? std::min(sizes[piece], length - done) : length - done;
    const bool final = piece == sizes.size() && !emptyFinal;
    const int result = bkParserZovaBuffer(parser, text + done, static_cast<int>(take), final ? 1 : 0);
    FUZZ_CHECK(result == 0 || result == 1);
    accepted = result == 1;
    if (!final && prompt.Feed(text + done, take)) {
      FUZZ_CHECK(accepted);
      // Asked without the detach flag: the root is the caller's to free
      // from now on, which every path below does.
      const bool rootThere = bkGetParserZova(parser, 0) != nullptr;
      handedOut = handedOut || rootThere;
      FUZZ_CHECK(!rootThere || prompt.RootEnded());
      if (length <= 2048) FUZZ_CHECK(rootThere == prompt.RootEnded());
    }
    done += take;
    if (piece == 0 && (flags & 0x08u) != 0) {
      // Refused, and no later buffer may build anything on what was freed.
      FUZZ_CHECK(bkParserZovaBuffer(parser, text, -1 - static_cast<int>(take), 0) == 0);
      FUZZ_CHECK(bkGetParserZova(parser, 0) == nullptr);
      FUZZ_CHECK(bkParserZovaBuffer(parser, text + done, static_cast<int>(length - done), 1) == 0);
      FUZZ_CHECK(bkGetParserZova(parser, 0) == nullptr);
      bkDeleteZovaParser(parser);
      return 0;
    }
    if (piece == 0 && (flags & 0x20u) != 0 && !sizes.empty()) {
      // Deleting a parser in any state frees whatever it is building, and a
      // finished root it never handed out; one it handed out is the
      // caller's.
      ZovaTag* finished = handedOut ? bkGetParserZova(parser, 1) : nullptr;
      bkDeleteZovaParser(parser);
      bkDeleteZovaTag(finished);
      return 0;
    }
  }
  if (accepted && emptyFinal) {
    // Without the final flag, whatever the pieces completed is parsed
    // already, root included; only a token over 2 KiB may wait, and no
    // token is that long in a shorter document.
    if (expatAccepts && length <= 2048) FUZZ_CHECK(bkGetParserZova(parser, 0) != nullptr);
    accepted = bkParserZovaBuffer(parser, text + length, 0, 1) == 1;
  }
  FUZZ_CHECK(accepted == expatAccepts);

  if (!accepted) {
    FUZZ_CHECK(bkGetParserZova(parser, 0) == nullptr);
    FUZZ_CHECK(bkParserZovaBuffer(parser, "<a/>", 4, 1) == 0);
    bkDeleteZovaParser(parser);
    return 0;
  }

  ZovaTag* root = bkGetParserZova(parser, 0);
  FUZZ_CHECK(root != nullptr);
  FUZZ_CHECK(bkGetParserZova(parser, 0) == root);
  CheckTree(root, true);
  CheckAgainstExpected(root, expected);
  if ((flags & 0x40u) != 0) {
    // Input after the final buffer fails and frees the root still referred to.
    FUZZ_CHECK(bkParserZovaBuffer(parser, " ", 1, 0) == 0);
    FUZZ_CHECK(bkGetParserZova(parser, 1) == nullptr);
    bkDeleteZovaParser(parser);
    return 0;
  }
  FUZZ_CHECK(bkGetParserZova(parser, 1) == root);
  FUZZ_CHECK(bkGetParserZova(parser, 1) == nullptr);
  bkDeleteZovaParser(parser);

  ZovaTag* copy = bkCloneZovaTag(root);
  CheckCopy(root, copy);
  CheckTree(copy, true);
  bkDeleteZovaTag(root);
  CheckAgainstExpected(copy, expected);
  bkDeleteZovaTag(copy);
  return 0;
}
