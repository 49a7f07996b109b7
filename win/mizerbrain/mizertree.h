// Folders walked to any depth, one folder at a time, as a run comes to them:
// only the folders still to be walked and their names are held, never the
// whole tree. Each folder is opened inside the folder above it, so a folder
// swapped for a link while the walk goes on leads nowhere else; a link to a
// folder is followed only when asked, and then only when the running user
// owns it or its owner owns the folder it names. A folder reached twice
// (through a link, or mounted twice) is walked once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mizerbrain.h"
#include "pffolder.h"
#include "pfidentity.h"
#include "pfplace.h"

class MizerOutput;

// Why the walk passed over a folder.
enum class MizerPassed {
  kLink,       // a link to a folder, and links are not followed
  kUntrusted,  // a link owned by another user than the folder it names
  kTwice,      // walked already
  kOutput,     // the folder the results go to
  kFailed,     // it could not be opened or listed (the error number says why)
  kNoOutput,   // its output folder could not be made (the error number says why)
};

struct MizerWalkOptions {
  bool mFollowLinks = false;
  // Where the results go, for the output folders of the folders walked; null:
  // in place.
  MizerOutput* mOutput = nullptr;
  // The output folder itself, which is never walked.
  std::optional<PfIdentity> mPassOver;
};

class MizerTreeWalk {
 public:
  // A folder the walk came to, its listing and its output folder.
  using Reached =
      std::function<void(const PfFolderRef& inFolder, std::vector<PfFolderEntry> inEntries,
                         const MizerOutputFolder& inOutput)>;
  // A folder passed over, by its path, with the error number for kFailed and
  // kNoOutput.
  using PassedOver = std::function<void(const std::string& inPath, MizerPassed inWhy, int inError)>;

  MizerTreeWalk(MizerWalkOptions inOptions, Reached inReached, PassedOver inPassedOver);

  // Gives the output folder of a folder reached: 0 or the error number.
  using OutputOf = std::function<int(MizerOutputFolder* outOutput)>;

  // A folder to walk, opened, and how its output folder is found, once it
  // is known to be walked.
  void AddRoot(PfFolderRef inFolder, OutputOf inOutputOf);
  // Comes to the next folder, in the order of the names (a folder, then the
  // folders inside it), and tells inReached what it holds; false when every
  // folder has been walked. Raises std::bad_alloc.
  bool Next();

 private:
  struct Frame {
    PfFolderRef mFolder;
    MizerOutputFolder mOutput;
    std::vector<std::string> mSubfolders;  // still to walk, the last first
  };
  // Lists the folder and hands it on, with its output folder, made once it
  // is known to be walked; false when it is passed over.
  bool Reach(const PfFolderRef& inFolder, const OutputOf& inOutputOf);

  const MizerWalkOptions mOptions;
  const Reached mReached;
  const PassedOver mPassedOver;
  std::deque<std::pair<PfFolderRef, OutputOf>> mRoots;
  std::vector<Frame> mStack;
  std::set<std::pair<uint64_t, uint64_t>> mWalked;  // device and file of each folder
};
