// The header's version macros against the project version of the build
// (project() in the top CMakeLists.txt), which the build passes in.
#include <gtest/gtest.h>

#include <string>

#include "bkZova.h"

TEST(Version, HeaderMacrosEqualTheProjectVersion) {
  EXPECT_EQ(BKZOVA_VERSION_MAJOR, BKZOVA_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(BKZOVA_VERSION_MINOR, BKZOVA_PROJECT_VERSION_MINOR);
  EXPECT_EQ(BKZOVA_VERSION_PATCH, BKZOVA_PROJECT_VERSION_PATCH);
  EXPECT_STREQ(BKZOVA_VERSION_STRING, BKZOVA_PROJECT_VERSION);
  EXPECT_EQ(BKZOVA_VERSION_NUMBER, BKZOVA_PROJECT_VERSION_MAJOR * 10000 + BKZOVA_PROJECT_VERSION_MINOR * 100 +
                                       BKZOVA_PROJECT_VERSION_PATCH);
}

TEST(Version, StringSpellsTheNumbers) {
  const std::string spelled = std::to_string(BKZOVA_VERSION_MAJOR) + "." +
                              std::to_string(BKZOVA_VERSION_MINOR) + "." +
                              std::to_string(BKZOVA_VERSION_PATCH);
  EXPECT_EQ(spelled, BKZOVA_VERSION_STRING);
}

// Usable in the preprocessor, as a version check in a caller's #if would be.
#if BKZOVA_VERSION_NUMBER != BKZOVA_VERSION_MAJOR * 10000 + BKZOVA_VERSION_MINOR * 100 + BKZOVA_VERSION_PATCH
#error "BKZOVA_VERSION_NUMBER does not combine the three version macros"
#endif
