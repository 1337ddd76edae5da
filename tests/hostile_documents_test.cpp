// Hostile documents: entity expansion attacks, extreme depth and width, huge
// text, attributes and names, bad byte counts, trailing garbage and random
// bytes. Each must be refused or parsed, cloned and freed without a crash, a
// leak, a hang or a blow-up of memory. The time and memory bounds are
// generous on purpose: they catch a quadratic cost or a runaway expansion,
// not a slow machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bkZova.h"
#include "support/documents.h"
#include "support/tag_ptr.h"
#include "support/tree_rules.h"
#include "support/tree_walk.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BKZOVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BKZOVA_SANITIZED 1
#endif
#endif

namespace {

using test_support::Feed;
using test_support::KeepsTreeRules;
using test_support::Outline;
using test_support::TagPtr;

#ifdef BKZOVA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr auto kTimeBound = std::chrono::seconds(kSanitized ? 120 : 60);

// Peak resident memory of this process, where the platform tells it.
long PeakMegabytes() {
#if defined(__linux__)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
#else
  return 0;
#endif
}

// Bounds the time and the growth of peak memory of one case. The memory
// allowed is what the case needs by its nature (`expectedMegabytes`, about
// the copies of the input that a parse and a copy hold), with room for the
// sanitizers' own bookkeeping and quarantine.
class Bounds {
 public:
  explicit Bounds(long expectedMegabytes)
      : allowed(kSanitized ? expectedMegabytes * 3 + 512 : expectedMegabytes + 64),
        peakBefore(PeakMegabytes()),
        start(std::chrono::steady_clock::now()) {}
  ~Bounds() {
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeBound);
    EXPECT_LE(PeakMegabytes() - peakBefore, allowed) << "peak memory grew more than allowed";
  }
  Bounds(const Bounds&) = delete;
  Bounds& operator=(const Bounds&) = delete;

 private:
  long allowed;
  long peakBefore;
  std::chrono::steady_clock::time_point start;
};

// Parses the document in one buffer; null when it is refused.
TagPtr Parse(const std::string& document) {
  ZovaParser* parser = bkCreateZovaParser();
  const int accepted = Feed(parser, document, true);
  TagPtr root(bkGetParserZova(parser, 1));
  bkDeleteZovaParser(parser);
  EXPECT_EQ(root != nullptr, accepted == 1);
  return root;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(HostileDocuments, EntityExpansionAttacksAreRefused) {
  // Ten levels of ten references: 10^10 bytes if expanded.
  std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int level = 1; level < 10; ++level) {
    laughs += "<!ENTITY lol" + std::to_string(level) + " \"" +
              Repeat("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
  }
  laughs += "]>";
  // One large entity referenced many times: quadratic in the input size.
  const std::string big = "<!DOCTYPE q [<!ENTITY big \"" + std::string(100000, 'b') + "\">]>";
  const struct {
    const char* what;
    std::string document;
  } attacks[] = {
      {"billion laughs in text", laughs + "<lolz>&lol9;</lolz>"},
      {"billion laughs in an attribute", laughs + "<lolz a=\"&lol9;\"/>"},
      {"quadratic blow-up in text", big + "<q>" + Repeat("&big;", 100000) + "</q>"},
      {"quadratic blow-up in an attribute", big + "<q a=\"" + Repeat("&big;", 100000) + "\"/>"},
  };
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.what);
    Bounds bounds(128);
    ZovaParser* parser = bkCreateZovaParser();
    EXPECT_EQ(Feed(parser, attack.document, true), 0);
    EXPECT_EQ(bkGetParserZova(parser, 0), nullptr);
    bkDeleteZovaParser(parser);
  }
}

// Parses, checks, clones and frees a tree of `tags` tags.
void ParseCloneAndFree(const std::string& document, std::size_t tags) {
  TagPtr root = Parse(document);
  ASSERT_NE(root, nullptr);
  std::size_t counted = 0;
  EXPECT_TRUE(KeepsTreeRules(root.get(), true, &counted));
  EXPECT_EQ(counted, tags);
  TagPtr copy(bkCloneZovaTag(root.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(KeepsTreeRules(copy.get(), true, &counted));
  EXPECT_EQ(counted, tags);
  EXPECT_EQ(Outline(copy.get()), Outline(root.get()));
}

TEST(HostileDocuments, MillionLevelsOfNesting) {
  const std::size_t depth = 1000000;
  const std::string document = Repeat("<d>", depth) + "core" + Repeat("</d>", depth);
  Bounds bounds(1024);
  ParseCloneAndFree(document, depth);
}

TEST(HostileDocuments, MillionSiblings) {
  const std::size_t siblings = 1000000;
  const std::string document = "<r>" + Repeat("<s/>", siblings) + "</r>";
  Bounds bounds(1024);
  ParseCloneAndFree(document, siblings + 1);
}

TEST(HostileDocuments, HugeTextRun) {
  const std::size_t size = 100u << 20;
  const std::string document = "<t>\n " + std::string(size, 'x') + " \n</t>";
  Bounds bounds(static_cast<long>(6 * (size >> 20)));
  TagPtr root = Parse(document);
  ASSERT_NE(root, nullptr);
  // Compared in place: a second copy of the text would double what the test
  // itself holds.
  const char* value = bkGetZovaTagValue(root.get());
  ASSERT_EQ(std::strlen(value), size);
  EXPECT_TRUE(std::all_of(value, value + size, [](char byte) { return byte == 'x'; }));
}

TEST(HostileDocuments, HugeAttributeValue) {
  const std::size_t size = 10u << 20;
  const std::string document = "<t a=\"" + std::string(size, 'v') + "\"/>";
  Bounds bounds(static_cast<long>(8 * (size >> 20)));
  TagPtr root = Parse(document);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(bkGetZovaTagAttrCount(root.get()), 1);
  EXPECT_EQ(std::string(bkGetZovaTagAttr(root.get(), "a")), std::string(size, 'v'));
  TagPtr copy(bkCloneZovaTag(root.get()));
  EXPECT_EQ(Outline(copy.get()), Outline(root.get()));
}

TEST(HostileDocuments, HundredThousandAttributesOnOneElement) {
  const int count = 100000;
  std::string document = "<t";
  for (int i = 0; i < count; ++i) document += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  document += "/>";
  Bounds bounds(256);
  TagPtr root = Parse(document);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(bkGetZovaTagAttrCount(root.get()), count);
  EXPECT_STREQ(bkGetZovaTagAttrName(root.get(), count - 1), ("a" + std::to_string(count - 1)).c_str());
  EXPECT_STREQ(bkGetZovaTagAttr(root.get(), "a99999"), "99999");
  TagPtr copy(bkCloneZovaTag(root.get()));
  EXPECT_EQ(Outline(copy.get()), Outline(root.get()));
}

TEST(HostileDocuments, NamesOfAMegabyte) {
  const std::string element(1u << 20, 'e');
  const std::string attribute(1u << 20, 'a');
  const std::string document =
      "<" + element + " " + attribute + "=\"1\"><" + element + "/></" + element + ">";
  Bounds bounds(64);
  TagPtr root = Parse(document);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(bkGetZovaTagName(root.get())), element);
  EXPECT_EQ(std::string(bkGetZovaTagAttrName(root.get(), 0)), attribute);
  EXPECT_EQ(std::string(bkGetZovaTagName(bkGetZovaTagSubTag(root.get(), 0, 0))), element);
  TagPtr copy(bkCloneZovaTag(root.get()));
  EXPECT_EQ(Outline(copy.get()), Outline(root.get()));
}

TEST(HostileDocuments, NegativeByteCountIsRefused) {
  for (int count : {-1, -4, INT32_MIN}) {
    SCOPED_TRACE(count);
    ZovaParser* fresh = bkCreateZovaParser();
    EXPECT_EQ(bkParserZovaBuffer(fresh, "<a/>", count, 1), 0);
    EXPECT_EQ(bkGetParserZova(fresh, 0), nullptr);
    bkDeleteZovaParser(fresh);
    // In the middle of a document, the tags built so far are freed.
    ZovaParser* building = bkCreateZovaParser();
    EXPECT_EQ(Feed(building, "<a><b>text", false), 1);
    EXPECT_EQ(bkParserZovaBuffer(building, "</b></a>", count, 0), 0);
    EXPECT_EQ(Feed(building, "</b></a>", true), 0);
    EXPECT_EQ(bkGetParserZova(building, 0), nullptr);
    bkDeleteZovaParser(building);
  }
}

TEST(HostileDocuments, GarbageAfterACompleteRoot) {
  for (const char* garbage : {"x", "<b/>", "&amp;", "<", "]]>", "<!DOCTYPE a>", "\xff\xfe", "</a>"}) {
    SCOPED_TRACE(garbage);
    // In the same buffer: refused, nothing built survives.
    ZovaParser* together = bkCreateZovaParser();
    EXPECT_EQ(Feed(together, std::string("<a><c/></a>") + garbage, true), 0);
    EXPECT_EQ(bkGetParserZova(together, 0), nullptr);
    bkDeleteZovaParser(together);
    // In a later buffer: the root taken without detaching is freed by the
    // failure; a detached one stays intact.
    for (int detach : {0, 1}) {
      ZovaParser* parser = bkCreateZovaParser();
      ASSERT_EQ(Feed(parser, "<a><c/></a>", false), 1);
      ZovaTag* root = bkGetParserZova(parser, detach);
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(Feed(parser, garbage, true), 0);
      EXPECT_EQ(bkGetParserZova(parser, 0), nullptr);
      bkDeleteZovaParser(parser);
      if (detach != 0) {
        EXPECT_EQ(Outline(root), "a []\n  c []\n");
        bkDeleteZovaTag(root);
      }
    }
  }
}

TEST(HostileDocuments, RandomBytes) {
  std::mt19937 random(20261222);
  const std::string validPrefix = "<?xml version=\"1.0\"?><r a=\"1\"><s>";
  Bounds bounds(64);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 2048, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Half of the rounds start as a well-formed document, so that the
    // builder has open tags when the noise begins.
    if (round % 2 == 1) bytes = validPrefix + bytes;
    ZovaParser* parser = bkCreateZovaParser();
    bool accepted = true;
    for (std::size_t at = 0; at < bytes.size() && accepted;) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 300, bytes.size() - at);
      const int result = Feed(parser, bytes.substr(at, piece), at + piece == bytes.size());
      ASSERT_TRUE(result == 0 || result == 1);
      accepted = result == 1;
      at += piece;
    }
    TagPtr root(bkGetParserZova(parser, 1));
    if (root != nullptr) {
      EXPECT_TRUE(KeepsTreeRules(root.get(), true));
    }
    bkDeleteZovaParser(parser);
  }
}

}  // namespace
