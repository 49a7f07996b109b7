/*
 * Walks folders depth first with an explicit stack in place of recursion. Next takes a name from
 * the top frame, or the oldest root once the stack is empty, and gives the opened folder to Reach.
 * Reach checks and lists it, stacks its subfolders and reports it, which ends that call of Next. A
 * folder passed over is reported too, but the loop then goes on to another.
 */
#include "mizertree.h"

#include <algorithm>
#include <functional>

#include "mizeroutput.h"
#include "pfpath.h"

MizerTreeWalk::MizerTreeWalk(MizerWalkOptions inOptions, Reached inReached, PassedOver inPassedOver)
    : mOptions(std::move(inOptions)),
      mReached(std::move(inReached)),
      mPassedOver(std::move(inPassedOver)) {}

void MizerTreeWalk::AddRoot(PfFolderRef inFolder, OutputOf inOutputOf) {
  mRoots.emplace_back(std::move(inFolder), std::move(inOutputOf));
}

bool MizerTreeWalk::Next() {
  for (;;) {
    if (mStack.empty()) {
      if (mRoots.empty()) return false;
      const auto [root, output] = std::move(mRoots.front());
      mRoots.pop_front();
      if (Reach(root, output)) return true;
      continue;
    }
    Frame& top = mStack.back();
    // There is a name to take: Reach stacks no frame without subfolders, and a frame is popped
    // with its last one.
    const std::string name = std::move(top.mSubfolders.back());
    top.mSubfolders.pop_back();
    // Copied, because the pop below may destroy the frame that top refers to.
    const PfFolderRef parent = top.mFolder;
    const MizerOutputFolder parentOutput = top.mOutput;
    // A folder with nothing left to walk is let go: only the folders above
    // the one walked that still hold folders to walk stay open.
    if (top.mSubfolders.empty()) mStack.pop_back();
    const std::string path = PfJoinPath(PfFolderPath(*parent), name);
    const PfSubfolder sub = PfOpenSubfolder(
        parent, name,
        mOptions.mFollowLinks ? std::optional<PfLinks>(PfLinks::kFollowTrusted) : std::nullopt);
    switch (sub.mKind) {
      case PfSubfolder::kOpened: break;
      case PfSubfolder::kLink: mPassedOver(path, MizerPassed::kLink, 0); continue;
      case PfSubfolder::kUntrusted: mPassedOver(path, MizerPassed::kUntrusted, 0); continue;
      case PfSubfolder::kFailed: mPassedOver(path, MizerPassed::kFailed, sub.mError); continue;
    }
    // Called by Reach after its checks. Without a parent output it returns 0 and leaves the output
    // empty, so mOutput may be null.
    const auto output = [&](MizerOutputFolder* outOutput) {
      return parentOutput ? mOptions.mOutput->Subfolder(parentOutput, name, outOutput) : 0;
    };
    if (Reach(sub.mFolder, output)) return true;
  }
}

bool MizerTreeWalk::Reach(const PfFolderRef& inFolder, const OutputOf& inOutputOf) {
  const std::string& path = PfFolderPath(*inFolder);
  PfIdentity identity;
  if (const int error = PfIdentifyFolder(*inFolder, &identity)) {
    mPassedOver(path, MizerPassed::kFailed, error);
    return false;
  }
  if (mOptions.mPassOver && mOptions.mPassOver->IsSameFile(identity)) {
    mPassedOver(path, MizerPassed::kOutput, 0);
    return false;
  }
  // Recorded before the listing, so a link back to a folder above ends here instead of looping.
  if (!mWalked.emplace(identity.mDevice, identity.mFile).second) {
    mPassedOver(path, MizerPassed::kTwice, 0);
    return false;
  }
  std::vector<PfFolderEntry> entries;
  // Listed before the output is asked for, so a folder that cannot be read gets none.
  if (const int error = PfListFolder(*inFolder, &entries)) {
    mPassedOver(path, MizerPassed::kFailed, error);
    return false;
  }
  MizerOutputFolder output;
  if (const int error = inOutputOf(&output)) {
    mPassedOver(path, MizerPassed::kNoOutput, error);
    return false;
  }
  Frame frame{inFolder, output, {}};
  for (const PfFolderEntry& entry : entries) {
    if (entry.mKind != PfFolderEntry::kFolder) continue;
    if (entry.mLink && !mOptions.mFollowLinks) {
      mPassedOver(PfJoinPath(path, entry.mName), MizerPassed::kLink, 0);
    } else {
      frame.mSubfolders.push_back(entry.mName);
    }
  }
  // Descending, since Next takes names from the back: c, b, a is walked as a, b, c.
  std::sort(frame.mSubfolders.begin(), frame.mSubfolders.end(), std::greater<>());
  if (!frame.mSubfolders.empty()) mStack.push_back(std::move(frame));
  mReached(inFolder, std::move(entries), output);
  return true;
}
