// A scratch folder for the benchmarks that optimise files: the program's
// settings live inside it (no backups), and every iteration works on a fresh
// copy of its sample.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "temp_base.h"

inline const std::filesystem::path& BenchScratch() {
  static const std::filesystem::path scratch = [] {
    const std::filesystem::path path = MakeTempFolder("trimwise-bench-");
    if (path.empty()) std::abort();
    ::setenv("XDG_CONFIG_DIRS", (path / "etc").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    std::filesystem::create_directories(path / "config/Tanager/Trimwise/1.x");
    std::FILE* prefs = std::fopen((path / "config/Tanager/Trimwise/1.x/preferences").c_str(), "w");
    std::fputs("BACKUP=0\n", prefs);
    std::fclose(prefs);
    return path;
  }();
  return scratch;
}

inline std::filesystem::path FreshCopy(const std::filesystem::path& inSource) {
  const std::filesystem::path copy = BenchScratch() / inSource.filename();
  std::filesystem::copy_file(inSource, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}
