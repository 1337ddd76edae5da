// Memory running out inside the builder. This program replaces the global
// allocation functions, and so the library's too, with ones that can be told
// to fail the n-th allocation. For every n, a parse must either succeed with
// the right tree or fail cleanly: the call returns 0, no exception escapes
// through expat or the interface, and nothing leaks (checked by the
// AddressSanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "parser_tree.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
long allocationsBeforeFailure = -1;
bool failureHappened = false;
std::size_t failedSize = 0;  // of the allocation refused

void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    failureHappened = true;
    failedSize = size;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

// Every form that allocates with malloc is replaced, the nothrow ones too
// (GoogleTest allocates with them): a block from the runtime's own operator
// new freed here would be a mismatch under AddressSanitizer.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

using parser_test::Feed;
using parser_test::Outline;
using parser_test::ParseWhole;
using parser_test::ReadFixture;
using parser_test::TagPtr;

struct Outcome {
  bool created = false;
  int first = 0;
  int second = 0;
  int afterwards = 0;
  ZovaTag* root = nullptr;
};

// Creates a parser and feeds `document` in two halves, failing the n-th
// allocation of the library; then tries one more buffer. Only the calls into
// the library run while a failure is armed.
Outcome ParseFailingAt(long n, const std::string& document) {
  const std::string firstHalf = document.substr(0, document.size() / 2);
  const std::string secondHalf = document.substr(document.size() / 2);
  Outcome outcome;
  failureHappened = false;
  allocationsBeforeFailure = n;
  ZovaParser* const parser = bkCreateZovaParser();
  if (parser != nullptr) {
    outcome.created = true;
    outcome.first = Feed(parser, firstHalf, false);
    outcome.second = Feed(parser, secondHalf, true);
    outcome.root = bkGetParserZova(parser, 1);
    outcome.afterwards = Feed(parser, " ", true);
    bkDeleteZovaParser(parser);
  }
  allocationsBeforeFailure = -1;
  return outcome;
}

TEST(ParserMemory, EveryFailedAllocationFailsTheParseCleanly) {
  // Besides the fixtures, a document large enough that tags, attribute
  // arrays and text outgrow their first blocks of storage.
  std::string grown = "<list>";
  for (int i = 0; i < 48; ++i) {
    grown += "<entry";
    for (int a = 0; a < i; ++a) grown += " attribute" + std::to_string(a) + "=\"a longer attribute value\"";
    grown += ">text long enough to need storage of its own " + std::to_string(i) + "</entry>";
  }
  grown += "</list>";
  // And one whose middle element has more children than a slab takes
  // pointers: its list is then a heap block of its own that grows while its
  // siblings and its holder wait to be finished. With 1,000 children it
  // last grows to room for 1,016 (254, 508, then 1,016), an allocation no
  // other part of this parse makes.
  constexpr std::size_t kWideChildren = 1000;
  constexpr std::size_t kWideListRoom = 1016;
  std::string wide = "<outer><before x=\"1\"/><wide>";
  for (std::size_t i = 0; i < kWideChildren; ++i) wide += "<c/>";
  wide += "</wide><after>text</after></outer>";
  // The same with children that have children of their own.
  std::string wideOfSubtrees = "<outer><wide>";
  for (int i = 0; i < 200; ++i) wideOfSubtrees += "<c><d/></c>";
  wideOfSubtrees += "</wide></outer>";
  const std::pair<const char*, std::string> documents[] = {{"order.xml", ReadFixture("order.xml")},
                                                           {"attributes.xml", ReadFixture("attributes.xml")},
                                                           {"whitespace.xml", ReadFixture("whitespace.xml")},
                                                           {"generated", grown},
                                                           {"wide", wide},
                                                           {"wide of subtrees", wideOfSubtrees}};
  for (const auto& [fixture, document] : documents) {
    ASSERT_FALSE(document.empty()) << fixture;
    const std::string expected = Outline(ParseWhole(document).get());
    bool refusedTheWideList = false;
    long n = 0;
    for (;; ++n) {
      const Outcome outcome = ParseFailingAt(n, document);
      TagPtr root(outcome.root);
      const std::size_t listBytes = kWideListRoom * sizeof(ZovaTag*);
      if (failureHappened && failedSize >= listBytes && failedSize < listBytes + 64)
        refusedTheWideList = true;
      if (!failureHappened) {
        EXPECT_TRUE(outcome.created && outcome.first == 1 && outcome.second == 1) << fixture;
        EXPECT_EQ(Outline(root.get()), expected) << fixture;
        break;
      }
      if (!outcome.created) continue;  // creation itself failed, and said so
      // A failed allocation must fail the parse: nothing may be left out of
      // the tree quietly.
      EXPECT_TRUE(outcome.first == 0 || outcome.second == 0) << fixture << ", allocation " << n;
      EXPECT_EQ(root, nullptr) << fixture << ", allocation " << n;
      EXPECT_EQ(outcome.afterwards, 0) << fixture << ", allocation " << n;
    }
    EXPECT_GT(n, 3) << fixture << ": the parse should allocate";
    if (std::string(fixture) == "wide") {
      EXPECT_TRUE(refusedTheWideList) << "the wide list was never refused";
    }
  }
}

}  // namespace
