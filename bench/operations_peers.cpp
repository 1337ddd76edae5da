// The peers, each compiled in only when its development package is present.
#include "operations.h"

#if defined(BKZOVA_BENCH_PUGIXML)
#include <pugixml.hpp>
#endif
#if defined(BKZOVA_BENCH_TINYXML2)
#include <tinyxml2.h>
#endif
#if defined(BKZOVA_BENCH_LIBXML2)
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

// The macro that guards the include also decides this answer, so it is fixed at build time. The
// case table asks it before listing or registering the peer.
bool HavePugixml() {
#if defined(BKZOVA_BENCH_PUGIXML)
  return true;
#else
  return false;
#endif
}

bool HaveTinyxml2() {
#if defined(BKZOVA_BENCH_TINYXML2)
  return true;
#else
  return false;
#endif
}

bool HaveLibxml2() {
#if defined(BKZOVA_BENCH_LIBXML2)
  return true;
#else
  return false;
#endif
}

bool ParseAndFreeWithPugixml(const std::string& text, std::string& why, const BuiltProbe& probe) {
#if defined(BKZOVA_BENCH_PUGIXML)
  // The document owns the tree and frees it when the function returns, so the probe has to be
  // called before that.
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
  if (!result) why = result.description();
  if (result) probe.Built();
  return static_cast<bool>(result);
#else
  (void)text;
  (void)probe;
  // The stub keeps the signature, so callers link whether or not the library is present.
  why = "not built in";
  return false;
#endif
}

bool ParseAndFreeWithTinyxml2(const std::string& text, std::string& why, const BuiltProbe& probe) {
#if defined(BKZOVA_BENCH_TINYXML2)
  tinyxml2::XMLDocument document;
  document.Parse(text.data(), text.size());
  // The text belongs to the document, so it is copied into `why` before the document is destroyed.
  if (document.Error()) why = document.ErrorStr();
  if (!document.Error()) probe.Built();
  return !document.Error();
#else
  (void)text;
  (void)probe;
  why = "not built in";
  return false;
#endif
}

bool ParseAndFreeWithLibxml2(const std::string& text, std::string& why, const BuiltProbe& probe) {
#if defined(BKZOVA_BENCH_LIBXML2)
  // The flags forbid network access and stop libxml2 from printing problems; the error can still
  // be fetched below.
  xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "input.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) {
    const xmlError* const error = xmlGetLastError();
    // There may be no error record, or one without a message, hence the fallback word.
    why = error != nullptr && error->message != nullptr ? error->message : "refused";
    return false;
  }
  probe.Built();
  // Nothing frees a plain xmlDocPtr on its own, so this call must follow the probe.
  xmlFreeDoc(document);
  return true;
#else
  (void)text;
  (void)probe;
  why = "not built in";
  return false;
#endif
}
