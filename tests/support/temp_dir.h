// A fresh folder under $TMPDIR (or /tmp) for one test, removed with its
// contents afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/trimwise-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (::mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    mPath = name.data();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string File(const std::string& inName) const { return mPath + "/" + inName; }

 private:
  std::string mPath;
};

inline void WriteFileBytes(const std::string& inPath, const std::vector<uint8_t>& inBytes) {
  std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(inBytes.data()),
            static_cast<std::streamsize>(inBytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << inPath;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
