// A scratch folder for the benchmarks that optimise files: every iteration
// works on a fresh copy of its sample there. The folder goes at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "temp_base.h"

inline const std::filesystem::path& BenchScratch() {
  static const struct Scratch {
    std::filesystem::path mPath = MakeTempFolder("trimwise-bench-");
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(mPath, ignored);
    }
  } scratch;
  if (scratch.mPath.empty()) std::abort();
  return scratch.mPath;
}

inline std::filesystem::path FreshCopy(const std::filesystem::path& inSource) {
  const std::filesystem::path copy = BenchScratch() / inSource.filename();
  std::filesystem::copy_file(inSource, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}
