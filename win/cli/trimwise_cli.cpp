// trimwise-cli: makes GIF files smaller in place from the command line, with
// the settings, the log, the totals and the record of optimised files of the
// desktop program.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>

#include "cliadopt.h"
#include "cliinfo.h"
#include "clioptions.h"
#include "clioutput.h"
#include "clipaths.h"
#include "clisettings.h"
#include "cliterminal.h"
#include "clitree.h"
#include "cliwords.h"
#include "cliworker.h"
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

// Queues what a run works on.
using Queueing = std::function<void(MizerBrain& ioBrain, TerminalUI& ioUI)>;

// Runs inEngine over the files named (or that inQueue queues), reporting
// each as inReport asks; the exit status.
int RunBatch(const CliOptions& inOptions, const MizerPrefs& inPrefs,
             const CliReportOptions& inReport, const MizerEngine& inEngine, uint32_t inJobs,
             const Queueing& inQueue = nullptr) {
  TerminalUI ui(inReport, PfStandardErrorIsTerminal(), PfStandardOutputIsTerminal());
  {
    MizerBrain brain(ui, inPrefs, inEngine);
    brain.SetJobs(inJobs);
    brain.SetDryRun(inReport.mDryRun);
    brain.KeepRecord(true, inOptions.mForce);
    MizerWalkOptions walk;
    walk.mFollowLinks = inOptions.mFollowLinks;
    std::unique_ptr<MizerOutput> output;
    if (!inOptions.mOutput.empty()) {
      output = CliOpenOutput(inOptions.mOutput, inReport.mDryRun, &walk.mPassOver);
      if (!output) return kExitFailed;
      walk.mOutput = output.get();
      brain.SetProtected(
          [&output](const PfIdentity& inFile) { return output->IsProtected(inFile); });
    }
    std::unique_ptr<CliTree> tree;
    if (inQueue) {
      inQueue(brain, ui);
    } else {
      if (inOptions.mRecursive) tree = std::make_unique<CliTree>(brain, ui, walk);
      QueueAll(inOptions, brain, ui, {output.get(), tree.get()});
      if (tree) tree->Start();
    }
    ui.Start(&brain, brain.CountQueuedGIFs(), tree ? &tree->Count() : nullptr);
    brain.Run();
    ui.Finish();
  }  // the totals to date are saved here, also after Ctrl+C
  if (const int signal = PfInterruption()) return kExitSignalBase + signal;
  return ui.AnyFailed() ? kExitFailed : kExitOk;
}

// Lists the GIF files named or found that the record does not know: a run
// that writes nothing, whose optimiser only names the file it is given.
int ListPending(const CliOptions& inOptions, const MizerPrefs& inPrefs) {
  CliReportOptions report;
  report.mQuiet = true;
  report.mDryRun = true;
  const char end = inOptions.mNulSeparated ? '\0' : '\n';
  const MizerEngine lister = [end](const TwFile& inFile, uint32_t inSize, const TwContext&) {
    std::fwrite(inFile.mPath.data(), 1, inFile.mPath.size(), stdout);
    std::fputc(end, stdout);
    return TwResult{TwOutcome::kUnchanged, inSize, 0, {}};
  };
  return RunBatch(inOptions, inPrefs, report, lister, 1);
}

// Puts the results of workers in place.
int Adopt(const CliOptions& inOptions, const MizerPrefs& inPrefs) {
  CliAdopter adopter(inOptions, inPrefs);
  const MizerEngine engine = [&adopter](const TwFile& inFile, uint32_t inSize,
                                        const TwContext& inContext) {
    return adopter.Adopt(inFile, inSize, inContext);
  };
  return RunBatch(inOptions, inPrefs, inOptions.mReport, engine, inOptions.mJobs,
                  [&](MizerBrain& ioBrain, TerminalUI& ioUI) {
                    for (const std::string& results : inOptions.mPaths) adopter.Read(results, ioUI);
                    adopter.Queue(ioBrain, ioUI);
                  });
}

int Main(int argc, char** argv) {
  // A second Ctrl+C ends the program at once.
  PfCatchInterrupts();
  CliOptions options;
  if (const std::optional<int> done = ParseCommandLine(argc, argv, &options)) return *done;
  if (options.mInfo) return CliDescribeFiles(options.mPaths, options.mReport.mJson);
  if (options.mWorker) return CliRunWorker(options);
  MizerPrefs prefs;
  for (const auto& [name, value] : options.mOverrides) prefs.SetOverride(name, value);
  const int stored = StoreSettings(prefs, options.mStore);
  if (stored != kExitOk) return stored;
  if (options.mShowSettings) ShowSettings(prefs);
  if (!options.HasFiles()) return kExitOk;
  if (options.mPending) return ListPending(options, prefs);
  if (options.mAdopt) return Adopt(options, prefs);
  return RunBatch(options, prefs, options.mReport, kMizerOptimiser, options.mJobs);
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
