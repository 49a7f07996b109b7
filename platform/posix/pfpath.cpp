#include "pfpath.h"

std::string PfFolderOf(std::string_view inPath) {
  const size_t slash = inPath.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(inPath.substr(0, slash == 0 ? 1 : slash));
}

std::string PfNameOf(std::string_view inPath) {
  const size_t slash = inPath.rfind('/');
  return std::string(slash == std::string_view::npos ? inPath : inPath.substr(slash + 1));
}

std::string PfJoinPath(std::string_view inFolder, std::string_view inName) {
  std::string path(inFolder);
  if (!PfEndsWithSeparator(path)) path += '/';
  path += inName;
  return path;
}

bool PfEndsWithSeparator(std::string_view inPath) {
  return !inPath.empty() && inPath.back() == '/';
}

bool PfHasFolder(std::string_view inPath) { return inPath.find('/') != std::string_view::npos; }
