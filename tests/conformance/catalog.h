// The test cases of the XML conformance suite, read from its catalogs.
#pragma once

#include <string>
#include <vector>

struct ConformanceCase {
  std::string id;
  std::string type;      // valid, invalid, not-wf or error
  std::string entities;  // which external entities the case needs: none, general, parameter, both
  std::string path;      // the test document
  std::string output;    // its canonical form, or empty when the case has none
};

// Reads the catalog at `path` (the suite's xmlconf.xml), following the
// external entities through which it includes the catalog of each
// contributor. Returns false with a reason in `error` when a catalog cannot
// be read.
bool ReadCatalog(const std::string& path, std::vector<ConformanceCase>& cases, std::string& error);
