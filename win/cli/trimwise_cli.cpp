// trimwise-cli: makes GIF files smaller in place from the command line, with
// the settings, the log, the totals and the record of optimised files of the
// desktop program.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "cliinfo.h"
#include "clioptions.h"
#include "clioutput.h"
#include "clipaths.h"
#include "clisettings.h"
#include "cliterminal.h"
#include "clitree.h"
#include "cliwords.h"
#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "mizerbrain.h"
#include "mizerprefs.h"
#include "pfconsole.h"
#include "pfmain.h"

namespace {

// Queues the paths of the command line, then those of each list.
void QueueAll(const CliOptions& inOptions, MizerBrain& ioBrain, TerminalUI& ioUI,
              const CliQueueing& inHow) {
  std::vector<CliPath> paths;
  for (const std::string& path : inOptions.mPaths) paths.push_back({path, ""});
  for (const std::string& list : inOptions.mLists) {
    int error = 0;
    if (!ReadPathList(list, inOptions.mNulSeparated, &paths, &error)) {
      ioUI.ReportUnusable(list, list, CliErrnoText(error));
    }
  }
  for (const CliPath& path : paths) QueuePath(ioBrain, ioUI, path, inHow);
}

// Optimises the files named, reporting each; the exit status.
int RunBatch(const CliOptions& inOptions, const MizerPrefs& inPrefs) {
  TerminalUI ui(inOptions.mReport, PfStandardErrorIsTerminal(), PfStandardOutputIsTerminal());
  {
    MizerBrain brain(ui, inPrefs);
    brain.SetJobs(inOptions.mJobs);
    brain.SetDryRun(inOptions.mReport.mDryRun);
    brain.KeepRecord(true, inOptions.mForce);
    MizerWalkOptions walk;
    walk.mFollowLinks = inOptions.mFollowLinks;
    std::unique_ptr<MizerOutput> output;
    if (!inOptions.mOutput.empty()) {
      output = CliOpenOutput(inOptions.mOutput, inOptions.mReport.mDryRun, &walk.mPassOver);
      if (!output) return kExitFailed;
      walk.mOutput = output.get();
      brain.SetProtected(
          [&output](const PfIdentity& inFile) { return output->IsProtected(inFile); });
    }
    std::unique_ptr<CliTree> tree;
    if (inOptions.mRecursive) tree = std::make_unique<CliTree>(brain, ui, walk);
    QueueAll(inOptions, brain, ui, {output.get(), tree.get()});
    if (tree) tree->Start();
    ui.Start(&brain, brain.CountQueuedGIFs(), tree ? &tree->Count() : nullptr);
    brain.Run();
    ui.Finish();
  }  // the totals to date are saved here, also after Ctrl+C
  if (const int signal = PfInterruption()) return kExitSignalBase + signal;
  return ui.AnyFailed() ? kExitFailed : kExitOk;
}

int Main(int argc, char** argv) {
  // A second Ctrl+C ends the program at once.
  PfCatchInterrupts();
  CliOptions options;
  if (const std::optional<int> done = ParseCommandLine(argc, argv, &options)) return *done;
  if (options.mInfo) return CliDescribeFiles(options.mPaths, options.mReport.mJson);
  MizerPrefs prefs;
  for (const auto& [name, value] : options.mOverrides) prefs.SetOverride(name, value);
  const int stored = StoreSettings(prefs, options.mStore);
  if (stored != kExitOk) return stored;
  if (options.mShowSettings) ShowSettings(prefs);
  return options.HasFiles() ? RunBatch(options, prefs) : kExitOk;
}

}  // namespace

int PfMain(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const LmErrorCode& error) {
    std::fprintf(stderr, "trimwise-cli: %s\n", LmErrorText(error.GetCode(), error.GetSubCode()));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "trimwise-cli: %s\n", LmErrorText(km_MemoryErr, 0));
  }
  return kExitFailed;
}
