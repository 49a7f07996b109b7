// The folders of --recursive: walked to any depth as the run comes to them
// (the driver asks for more files whenever its queue runs dry), and counted
// ahead of the run on a thread of their own for the progress line.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cliprogress.h"
#include "mizerbrain.h"
#include "mizertree.h"

class TerminalUI;

class CliTree {
 public:
  // inOptions: whether links to folders are followed, the output and its
  // folder, which are never walked.
  CliTree(MizerBrain& ioBrain, TerminalUI& ioUI, const MizerWalkOptions& inOptions);
  // Ends the count.
  ~CliTree();
  CliTree(const CliTree&) = delete;
  CliTree& operator=(const CliTree&) = delete;

  // A folder the user named, opened, and how its output folder is found.
  void AddRoot(const PfFolderRef& inFolder, const MizerTreeWalk::OutputOf& inOutputOf);
  // From now on the driver takes the folders' files as its run needs them,
  // and they are counted.
  void Start();
  const CliCount& Count() const { return mCount; }

 private:
  // Queues the files of the folders that come next, until some are queued;
  // false when no folder is left.
  bool Feed();

  MizerBrain& mBrain;
  TerminalUI& mUI;
  const MizerWalkOptions mOptions;
  MizerTreeWalk mWalk;
  bool mQueued = false;  // the folder reached last queued files
  std::vector<PfFolderRef> mRoots;
  CliCount mCount;
  std::atomic<bool> mStop{false};
  std::thread mCounter;
};
