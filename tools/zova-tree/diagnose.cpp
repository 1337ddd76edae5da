/*
 * Parses a refused input again with a bare expat parser, which has no handlers set, because only
 * the error code and position are wanted. DiagnoseRejection feeds it the kept text or the reopened
 * file, and at the first error Describe reads the details while the parser is still alive. Where
 * no error turns up, or the file cannot be reopened, the reason stays a plain "document rejected".
 */
#include "diagnose.h"

#include <expat.h>

#include <cstdio>
#include <vector>

namespace {

struct ExpatParser {
  XML_Parser handle = XML_ParserCreate(nullptr);
  ~ExpatParser() {
    if (handle != nullptr) XML_ParserFree(handle);
  }
};

std::string Describe(XML_Parser parser) {
  // expat 2.9 added 64-bit line and column numbers and deprecated the older
  // calls. expat counts columns from 0; editors count them from 1.
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
  const auto line = XML_GetCurrentLineNumber64(parser);
  const auto column = XML_GetCurrentColumnNumber64(parser);
#else
  const auto line = XML_GetCurrentLineNumber(parser);
  const auto column = XML_GetCurrentColumnNumber(parser);
#endif
  return std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " + std::to_string(line) +
         ", column " + std::to_string(column + 1);
}

}  // namespace

std::string DiagnoseRejection(const std::string& path, const std::string& kept) {
  ExpatParser parser;
  if (parser.handle == nullptr) return "document rejected (no memory to find out why)";
  if (path == "-") {
    if (XML_Parse(parser.handle, kept.data(), static_cast<int>(kept.size()), 1) == XML_STATUS_ERROR)
      return Describe(parser.handle);
    return "document rejected";
  }

  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "document rejected";
  std::vector<char> chunk(64 * 1024);
  std::string reason = "document rejected";
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    // A short read ends the input. A file of exactly 131072 bytes takes three calls, of 65536,
    // 65536 and 0 bytes, the empty one carrying the final flag.
    const bool last = got < chunk.size();
    if (XML_Parse(parser.handle, chunk.data(), static_cast<int>(got), last ? 1 : 0) == XML_STATUS_ERROR) {
      reason = Describe(parser.handle);
      break;
    }
    if (last) break;
  }
  std::fclose(file);
  return reason;
}
