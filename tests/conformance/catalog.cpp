/*
 * Walks an XML catalog with expat and appends a ConformanceCase, its paths already resolved, for
 * each complete TEST element. ReadCatalog prepares the main parser and ParseFile feeds it a whole
 * file; OnStart and OnEnd keep a stack of base directories while OnExternalEntity runs ParseFile
 * again on an included catalog. The parsers share one Reader, so cases arrive in document order
 * and an error found in an inner file reaches the caller.
 */
#include "catalog.h"

#include <expat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Keeps the trailing slash so that Resolve can simply concatenate: "suite/xmlconf.xml" gives
// "suite/", and a bare "xmlconf.xml" gives an empty string, which leaves references relative to
// the working directory.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Relative references only: the catalogs use no absolute ones.
std::string Resolve(const std::string& baseDirectory, const char* reference) {
  if (reference[0] == '/') return reference;
  return baseDirectory + reference;
}

// `attrs` alternates names and values up to a null name. The result points into expat's memory and
// is good only during the callback, so callers copy it.
const char* Attribute(const char** attrs, const char* name) {
  for (const char** pair = attrs; pair[0] != nullptr; pair += 2)
    if (std::strcmp(pair[0], name) == 0) return pair[1];
  return nullptr;
}

struct Reader {
  std::vector<ConformanceCase>* cases;
  // The directory that relative references resolve against: the file being
  // read, changed by xml:base on the TESTCASES elements inside it.
  std::vector<std::string> bases;
  // Empty means no failure so far; ParseFile's result depends on it.
  std::string error;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  Reader& reader = *static_cast<Reader*>(data);
  // This refers into the vector that the push below may reallocate, so it must not be used after
  // that push.
  const std::string& base = reader.bases.back();
  if (std::strcmp(name, "TESTCASES") == 0) {
    const char* const xmlBase = Attribute(attrs, "xml:base");
    // An xml:base is joined as it stands, so it needs its final slash. Without one the current
    // base is pushed again, because OnEnd pops for every TESTCASES.
    reader.bases.push_back(xmlBase != nullptr ? Resolve(base, xmlBase) : base);
    return;
  }
  if (std::strcmp(name, "TEST") != 0) return;
  ConformanceCase test;
  const char* const id = Attribute(attrs, "ID");
  const char* const type = Attribute(attrs, "TYPE");
  const char* const uri = Attribute(attrs, "URI");
  const char* const entities = Attribute(attrs, "ENTITIES");
  const char* const output = Attribute(attrs, "OUTPUT");
  if (id == nullptr || type == nullptr || uri == nullptr) {
    // This does not stop expat: later cases are still added, but ParseFile then returns false.
    reader.error = "a TEST without ID, TYPE or URI";
    return;
  }
  test.id = id;
  test.type = type;
  test.entities = entities != nullptr ? entities : "none";
  test.path = Resolve(base, uri);
  // An empty OUTPUT must stay empty, since Resolve would turn it into the base directory and the
  // case would seem to have a canonical form.
  if (output != nullptr && output[0] != '\0') test.output = Resolve(base, output);
  reader.cases->push_back(test);
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  Reader& reader = *static_cast<Reader*>(data);
  if (std::strcmp(name, "TESTCASES") == 0) reader.bases.pop_back();
}

// Declared early because ParseFile and OnExternalEntity call each other through expat.
bool ParseFile(XML_Parser parser, const std::string& path, Reader& reader);

// Each contributor's catalog is an external entity of the main catalog.
int XMLCALL OnExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* base,
                             const XML_Char* systemId, const XML_Char* /*publicId*/) {
  Reader& reader = *static_cast<Reader*>(XML_GetUserData(parser));
  if (systemId == nullptr) return XML_STATUS_ERROR;
  const std::string path = Resolve(DirectoryOf(base != nullptr ? base : ""), systemId);
  // The child parser inherits the handlers and the user data, so its elements reach the same
  // Reader.
  XML_Parser child = XML_ExternalEntityParserCreate(parser, context, nullptr);
  if (child == nullptr) return XML_STATUS_ERROR;
  XML_SetBase(child, path.c_str());
  reader.bases.push_back(DirectoryOf(path));
  const bool ok = ParseFile(child, path, reader);
  reader.bases.pop_back();
  XML_ParserFree(child);
  return ok ? XML_STATUS_OK : XML_STATUS_ERROR;
}

// expat 2.9 added a 64-bit line number and deprecated the older call.
unsigned long long CurrentLine(XML_Parser parser) {
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
  return XML_GetCurrentLineNumber64(parser);
#else
  return XML_GetCurrentLineNumber(parser);
#endif
}

bool ParseFile(XML_Parser parser, const std::string& path, Reader& reader) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reader.error = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
    // A failed inner catalog makes the outer parse fail too; the inner message is kept because it
    // names the real cause.
    if (reader.error.empty())
      reader.error = path + ": " + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                     std::to_string(CurrentLine(parser));
    return false;
  }
  return reader.error.empty();
}

}  // namespace

// Cases are appended to `cases`, and those read before a failure stay there. `error` is
// overwritten, with an empty string on success.
bool ReadCatalog(const std::string& path, std::vector<ConformanceCase>& cases, std::string& error) {
  Reader reader;
  reader.cases = &cases;
  reader.bases.push_back(DirectoryOf(path));
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                  XML_ParserFree);
  if (!parser) {
    error = "cannot create an expat parser";
    return false;
  }
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  // Without this handler expat would skip the references to the included catalogs without an
  // error, and their cases would be missing.
  XML_SetExternalEntityRefHandler(parser.get(), OnExternalEntity);
  XML_SetBase(parser.get(), path.c_str());
  const bool ok = ParseFile(parser.get(), path, reader);
  error = reader.error;
  return ok;
}
