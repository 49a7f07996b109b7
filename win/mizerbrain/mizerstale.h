// The temporary files that a killed or crashed run left beside the files it
// was writing (see kPfTemporaryMark), removed when a later run comes to those
// files. Each folder is listed once, at the first of its files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class MizerStaleTemporaries {
 public:
  // Removes the temporaries of the file at inPath and of its backup; one that
  // is still locked is being written by a running process and stays. A folder
  // is listed once: temporaries that appear in it later are left for the next
  // use of a fresh object. Raises nothing.
  void RemoveFor(const char* inPath);

 private:
  // Per folder, the names of its hidden entries that carry the mark.
  std::unordered_map<std::string, std::vector<std::string>> mByFolder;
};
