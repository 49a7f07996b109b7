// The temporary files that a killed or crashed run left beside the files it
// was writing (see kPfTemporaryMark), removed when a later run comes to those
// files. Each folder is listed once, at the first of its files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "pfplace.h"
#include "twcontext.h"

class MizerStaleTemporaries {
 public:
  // Removes the temporaries of inFile's file and of its backup; one that is
  // still locked is being written by a running process and stays. A folder
  // is listed once: temporaries that appear in it later are left for the next
  // use of a fresh object. Raises nothing.
  void RemoveFor(const TwFile& inFile);

 private:
  // Removes the stale temporaries of the file inName in inFolder.
  void RemoveIn(const PfPlace& inPlace);

  // Per folder (by the path it was opened by), the names of its hidden
  // entries that carry the mark.
  std::unordered_map<std::string, std::vector<std::string>> mByFolder;
};
