// Windows' version information of a program file, what its properties show,
// checked against the project's: product Trimwise of Tanager at the
// project's version, with a description of its own. Test programs that use
// it link the system's version library.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pfwin32.h"

// inPath's version texts under the language and code page it gives first,
// each as UTF-8 (empty when absent), and its fixed file version.
class ProgramVersion {
 public:
  explicit ProgramVersion(const std::string& inPath) {
    const std::wstring path = PfWide(inPath);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    mData.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, mData.data())) mData.clear();
  }
  bool Found() const { return !mData.empty(); }

  std::string Text(const wchar_t* inName) const {
    const WORD* languages = nullptr;
    UINT length = 0;
    if (!Found() ||
        !VerQueryValueW(mData.data(), L"\\VarFileInfo\\Translation", (void**)&languages, &length) ||
        length < 4) {
      return "";
    }
    wchar_t query[128];
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", languages[0], languages[1], inName);
    const wchar_t* text = nullptr;
    if (!VerQueryValueW(mData.data(), query, (void**)&text, &length) || length == 0) return "";
    return PfNarrow(text);
  }
  // The file version's first two numbers (major << 16 | minor).
  DWORD FileVersionHigh() const {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!Found() || !VerQueryValueW(mData.data(), L"\\", (void**)&fixed, &length)) return 0;
    return fixed->dwFileVersionMS;
  }

 private:
  std::vector<BYTE> mData;
};

// The project's version as the fixed version's first two numbers.
inline DWORD ProjectVersionHigh(const std::string& inVersion) {
  const size_t dot = inVersion.find('.');
  return DWORD(MAKELONG(std::stoi(inVersion.substr(dot + 1)), std::stoi(inVersion)));
}

// Checks inPath's version information against the project's inVersion;
// inFileName, when given, is the name it says the file was built as.
inline void ExpectTrimwiseVersion(const std::string& inPath, const std::string& inVersion,
                                  const std::string& inFileName) {
  const ProgramVersion version(inPath);
  ASSERT_TRUE(version.Found()) << inPath;
  EXPECT_EQ(version.Text(L"ProductName"), "Trimwise") << inPath;
  EXPECT_EQ(version.Text(L"ProductVersion"), inVersion) << inPath;
  EXPECT_EQ(version.Text(L"FileVersion"), inVersion) << inPath;
  EXPECT_EQ(version.Text(L"CompanyName"), "Tanager") << inPath;
  EXPECT_NE(version.Text(L"FileDescription"), "") << inPath;
  if (!inFileName.empty()) {
    EXPECT_EQ(version.Text(L"OriginalFilename"), inFileName) << inPath;
  }
  EXPECT_EQ(version.FileVersionHigh(), ProjectVersionHigh(inVersion)) << inPath;
}
