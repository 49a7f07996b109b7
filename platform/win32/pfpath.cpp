#include "pfpath.h"

namespace {

bool IsSeparator(char inChar) { return inChar == '\\' || inChar == '/'; }

// Where the last name of the path starts: after its last separator, or after
// the drive of a drive-relative path ("C:name").
size_t NameStart(std::string_view inPath) {
  const size_t separator = inPath.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  if (inPath.size() >= 2 && inPath[1] == ':') return 2;
  return 0;
}

}  // namespace

std::string PfFolderOf(std::string_view inPath) {
  const size_t start = NameStart(inPath);
  if (start == 0) return ".";
  std::string_view folder = inPath.substr(0, start);
  // The separator goes, unless it is the root itself ("\", "C:\").
  const bool isRoot = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':');
  if (IsSeparator(folder.back()) && !isRoot) folder.remove_suffix(1);
  return std::string(folder);
}

std::string PfNameOf(std::string_view inPath) {
  return std::string(inPath.substr(NameStart(inPath)));
}

std::string PfJoinPath(std::string_view inFolder, std::string_view inName) {
  std::string path(inFolder);
  if (!PfEndsWithSeparator(path)) path += '\\';
  path += inName;
  return path;
}

bool PfEndsWithSeparator(std::string_view inPath) {
  return !inPath.empty() && IsSeparator(inPath.back());
}

bool PfHasFolder(std::string_view inPath) { return NameStart(inPath) != 0; }
