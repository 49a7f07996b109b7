// A fresh folder under the system's temporary folder ($TMPDIR, or /tmp; on
// Windows its TEMP folder) for one test, removed with its contents afterwards.
// Paths are UTF-8, as the program's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// A path as UTF-8 and back: the program's paths are UTF-8 on every platform.
inline std::string Utf8Of(const std::filesystem::path& inPath) {
  const std::u8string text = inPath.generic_u8string();
  return std::string(text.begin(), text.end());
}
inline std::filesystem::path PathOf(const std::string& inUtf8) {
  return std::filesystem::path(std::u8string(inUtf8.begin(), inUtf8.end()));
}

class TempDir {
 public:
  TempDir() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) ADD_FAILURE() << "no temporary folder: " << error.message();
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path folder =
          base / ("trimwise-test-" + std::to_string(random() % 100000000));
      if (std::filesystem::create_directory(folder, error)) {
        mPath = Utf8Of(folder);
        return;
      }
    }
    ADD_FAILURE() << "cannot make a folder under " << Utf8Of(base);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(PathOf(mPath), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string File(const std::string& inName) const { return mPath + "/" + inName; }

 private:
  std::string mPath;
};

inline void WriteFileBytes(const std::string& inPath, const std::vector<uint8_t>& inBytes) {
  std::ofstream out(PathOf(inPath), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(inBytes.data()),
            static_cast<std::streamsize>(inBytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << inPath;
}

// The whole of a file, its bytes as they are; empty when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& inPath) {
  std::ifstream in(PathOf(inPath), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
