// The names of a path below its root, from the platform's own splitting.
#include <algorithm>

#include "pfpath.h"

bool PfNamesBelowRoot(std::string_view inPath, std::vector<std::string>* outNames) {
  outNames->clear();
  std::string path(inPath);
  for (;;) {
    const std::string name = PfNameOf(path);
    if (name == "..") return false;
    if (!name.empty() && name != ".") outNames->push_back(name);
    std::string folder = PfFolderOf(path);
    if (folder == "." && !PfHasFolder(path)) break;  // a relative path's first name
    if (folder == path) {
      // The root: a drive ("C:\", "C:") is a name of its own.
      if (folder.size() >= 2 && folder[1] == ':') outNames->push_back(folder.substr(0, 1));
      break;
    }
    path = std::move(folder);
  }
  std::reverse(outNames->begin(), outNames->end());
  return true;
}
