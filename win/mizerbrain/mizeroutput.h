// Where a run's results go when its inputs are to stay as they are: a folder
// that mirrors the paths of the inputs below it, a relative path as it is and
// an absolute one below its root, as archives keep them: pics/a.gif is
// written as DIR/pics/a.gif, /srv/pics/a.gif as DIR/srv/pics/a.gif. Folders
// are made inside the folder above them, never through a link.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "mizerbrain.h"
#include "pfidentity.h"
#include "pfplace.h"

class MizerOutput {
 public:
  // inRoot: the output folder, opened, or null in a dry run where it does not
  // exist. With inDryRun nothing is made: a folder that does not exist has
  // null for its output folder, and so have the folders below it.
  MizerOutput(PfFolderRef inRoot, bool inDryRun);

  // The output folder of the input folder inPath, made where missing with
  // the folders above it. 0, or the error number: EINVAL when the path goes
  // through "..", ELOOP when a link stands where a folder goes.
  int FolderFor(std::string_view inPath, MizerOutputFolder* outFolder);
  // The output's place for the input file inPath; the same errors.
  int PlaceFor(std::string_view inPath, PfPlace* outPlace);
  // The output folder of the folder inName inside an input folder whose
  // output folder is inParent (inParent and outFolder may be one).
  int Subfolder(const MizerOutputFolder& inParent, const std::string& inName,
                MizerOutputFolder* outFolder);

  // Files that no output replaces: the inputs named. Called before the run;
  // IsProtected is then safe from several threads at once.
  void Protect(const PfIdentity& inFile) { mProtected.emplace(inFile.mDevice, inFile.mFile); }
  bool IsProtected(const PfIdentity& inFile) const {
    return mProtected.count({inFile.mDevice, inFile.mFile}) != 0;
  }

 private:
  const PfFolderRef mRoot;
  const bool mDryRun;
  std::set<std::pair<uint64_t, uint64_t>> mProtected;
  // The output folder found last, by the input folder's names: files named
  // one after another in one folder share it.
  std::string mLastNames;
  MizerOutputFolder mLastFolder;
};
