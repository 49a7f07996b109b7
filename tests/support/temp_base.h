// Where tests, benchmarks and fuzz targets put temporary files: under
// $TMPDIR, or /tmp when it is unset or empty.
#pragma once

#include <stdlib.h>

#include <string>

inline std::string TempBase() {
  const char* base = ::getenv("TMPDIR");
  return base != nullptr && *base != 0 ? base : "/tmp";
}

// TempBase(), then inPrefix and the six characters mkdtemp and mkstemp replace.
inline std::string TempPattern(const char* inPrefix) {
  std::string pattern = TempBase();
  pattern.append("/").append(inPrefix).append("XXXXXX");
  return pattern;
}

// A new folder under TempBase(), named inPrefix and six random characters;
// empty when it cannot be made.
inline std::string MakeTempFolder(const char* inPrefix) {
  std::string pattern = TempPattern(inPrefix);
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A new file under TempBase(), named inPrefix and six random characters, open
// for reading and writing: its descriptor, with the path in outPath; -1 when
// it cannot be made.
inline int MakeTempFile(const char* inPrefix, std::string* outPath) {
  *outPath = TempPattern(inPrefix);
  return ::mkstemp(outPath->data());
}
