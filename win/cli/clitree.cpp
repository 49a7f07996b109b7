#include "clitree.h"

#include <new>
#include <system_error>

#include "cliterminal.h"
#include "cliwords.h"
#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "mizerfiles.h"
#include "pfpath.h"

CliTree::CliTree(MizerBrain& ioBrain, TerminalUI& ioUI, const MizerWalkOptions& inOptions)
    : mBrain(ioBrain),
      mUI(ioUI),
      mOptions(inOptions),
      mWalk(
          inOptions,
          [this](const PfFolderRef& inFolder, std::vector<PfFolderEntry> inEntries,
                 const MizerOutputFolder& inOutput) {
            mQueued = mBrain.AddFolderFiles(inFolder, std::move(inEntries), inOutput) != 0;
          },
          [this](const std::string& inPath, MizerPassed inWhy, int inError) {
            const std::string reason = CliPassedReason(inWhy, inError);
            if (inWhy == MizerPassed::kFailed || inWhy == MizerPassed::kNoOutput) {
              mUI.ReportUnusable(inPath, inPath, reason.c_str());
            } else {
              mUI.ReportPassedOver(inPath, reason);
            }
          }) {}

CliTree::~CliTree() {
  mStop = true;
  if (mCounter.joinable()) mCounter.join();
}

void CliTree::AddRoot(const PfFolderRef& inFolder, const MizerTreeWalk::OutputOf& inOutputOf) {
  mWalk.AddRoot(inFolder, inOutputOf);
  mRoots.push_back(inFolder);
}

void CliTree::Start() {
  mBrain.SetFeeder([this] { return Feed(); });
  MizerWalkOptions counting = mOptions;
  counting.mOutput = nullptr;
  try {
    mCounter = std::thread([this, counting] {
      // A walk of its own over the same folders; what it passes over is told
      // by the run's walk.
      try {
        MizerTreeWalk walk(
            counting,
            [this](const PfFolderRef&, std::vector<PfFolderEntry> inEntries,
                   const MizerOutputFolder&) {
              for (const PfFolderEntry& entry : inEntries) {
                if (entry.mKind == PfFolderEntry::kFile && IsGIFName(entry.mName.c_str())) {
                  ++mCount.mFound;
                }
              }
            },
            [](const std::string&, MizerPassed, int) {});
        for (const PfFolderRef& root : mRoots)
          walk.AddRoot(root, [](MizerOutputFolder*) { return 0; });
        while (!mStop && walk.Next()) {
        }
        mCount.mComplete = !mStop;
      } catch (const std::bad_alloc&) {
        // Without the memory to count, the line says no more than it found.
      }
    });
  } catch (const std::system_error&) {
    // Without a thread of its own, the count is what the run finds.
  }
}

bool CliTree::Feed() {
  int32_t code = km_MemoryErr;
  int32_t subCode = 0;
  try {
    while (mWalk.Next()) {
      if (mQueued) return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
  } catch (const LmErrorCode& error) {
    code = error.GetCode();
    subCode = error.GetSubCode();
  }
  // The walk ends here; what it did not reach is not optimised.
  const std::string where = mRoots.empty() ? std::string() : PfFolderPath(*mRoots.front());
  mUI.ReportUnusable(where, where, LmErrorText(code, subCode));
  return false;
}
