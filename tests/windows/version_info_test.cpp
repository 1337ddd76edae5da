// Reads bkZova.dll's version resource back through the version API, as
// Explorer's Details tab and installers do, and checks it against the
// header's version macros.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bkZova.h"

namespace {

// Gives each test its own copy of the resource block. GoogleTest calls SetUp before every test
// body, and a fatal ASSERT there skips the body, so the tests can query data_ without checking
// that it was filled.
class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded only to learn which file the loader picks for the bare name, since the version
    // functions below take a path.
    HMODULE module = LoadLibraryA("bkZova.dll");
    ASSERT_NE(module, nullptr) << "LoadLibraryA failed with error " << GetLastError();
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // Released before the length is checked, so that a failing assertion does not leave the module
    // loaded. The path is already in the local buffer.
    FreeLibrary(module);
    ASSERT_GT(length, 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << path << ", error " << GetLastError();
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data_.data()));
  }

  // A string of the US English, Unicode block; empty when missing.
  std::string Text(const char* name) {
    // The block name is the language and code page in hexadecimal: 0409, then 04B0, which is 1200
    // in decimal. It is the same pair that the translation test expects.
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    // On success value points into data_, so there is nothing to free, and the text is copied
    // before it is returned.
    if (!VerQueryValueA(data_.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
      return std::string();
    }
    return std::string(value);
  }

  std::vector<char> data_;
};

TEST_F(VersionResource, FixedVersionsAreTheHeaderVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, hence minor before major. Version 1.2.3 gives 0x00010002
  // here and 0x00030000 for the low half.
  const DWORD high = MAKELONG(BKZOVA_VERSION_MINOR, BKZOVA_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, BKZOVA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  // Only the flag bits that the mask declares valid count; the others are ignored.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "marked debug, pre-release or patched";
}

TEST_F(VersionResource, StringsNameTheLibrary) {
  const std::string bits = std::to_string(BKZOVA_EXPECTED_BITS) + "-bit";
  struct Expected {
    const char* name;
    std::string value;
  };
  const Expected table[] = {
      {"FileVersion", BKZOVA_VERSION_STRING},
      {"ProductVersion", BKZOVA_VERSION_STRING},
      {"ProductName", "bkZova"},
      {"CompanyName", "the bkZova authors"},
      {"OriginalFilename", "bkZova.dll"},
      {"InternalName", "bkZova"},
  };
  for (const Expected& entry : table) EXPECT_EQ(Text(entry.name), entry.value) << entry.name;
  const std::string description = Text("FileDescription");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the description free.
  EXPECT_EQ(description.rfind("bkZova " + bits, 0), 0u) << description;
  const std::string copyright = Text("LegalCopyright");
  EXPECT_NE(copyright.find("the bkZova authors"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("MIT"), std::string::npos) << copyright;
}

TEST_F(VersionResource, TranslationIsUsEnglishUnicode) {
  WORD* pair = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair), &length));
  // The length is in bytes here, so this makes sure both words of the first pair can be read.
  ASSERT_GE(length, 2 * sizeof(WORD));
  EXPECT_EQ(pair[0], 0x0409);
  EXPECT_EQ(pair[1], 1200);
}

}  // namespace
