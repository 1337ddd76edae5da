// Owning handles for the tests: a tag or a parser that is freed through its
// export when the handle goes, so that an early return or a failed assertion
// leaks nothing that the leak checks would then report.
#pragma once

#include <memory>

#include "bkZova.h"

namespace test_support {

struct TagDeleter {
  void operator()(ZovaTag* tag) const { bkDeleteZovaTag(tag); }
};
struct ParserDeleter {
  void operator()(ZovaParser* parser) const { bkDeleteZovaParser(parser); }
};
using TagPtr = std::unique_ptr<ZovaTag, TagDeleter>;
using ParserPtr = std::unique_ptr<ZovaParser, ParserDeleter>;

}  // namespace test_support
