// The document builder.
#include "../parser/zova_parser.h"
#include "export_guard.h"

extern "C" {

BKZOVA_API ZovaParser* BKZOVA_CALL bkCreateZovaParser(void) {
  // Null has two sources: Create returns it when expat gives no parser, and Guarded returns it
  // when an allocation throws.
  return Guarded<ZovaParser*>(nullptr, [] { return ZovaParser::Create(); });
}

BKZOVA_API void BKZOVA_CALL bkDeleteZovaParser(ZovaParser* parser) { delete parser; }

BKZOVA_API int BKZOVA_CALL bkParserZovaBuffer(ZovaParser* parser, const char* bytes, int count, int final) {
  // Null bytes return before ParseBuffer is reached, so they do not put the parser into its failed
  // state.
  if (parser == nullptr || bytes == nullptr) return 0;
  return Truth(parser->ParseBuffer(bytes, count, final != 0));
}

BKZOVA_API ZovaTag* BKZOVA_CALL bkGetParserZova(ZovaParser* parser, int detach) {
  return parser == nullptr ? nullptr : parser->GetRoot(detach != 0);
}

}  // extern "C"
