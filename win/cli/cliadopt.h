// trimwise-cli --adopt RESULTS...: on the machine that holds the files, puts
// in place what workers returned (cliworker.h), file by file, as a run that
// optimised them here would have: the same locks, backup, replacement, log
// record, totals and record of optimised files. A file is replaced only while
// its bytes are still those its worker was given; one changed meanwhile is
// left as it is (changed). RESULTS are files of worker lines; each line's
// returned file is found below the folder of its RESULTS file, at the
// worker's output folder and the file's path, as --output mirrors them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cliworkerline.h"
#include "twcontext.h"
#include "twresult.h"

struct CliOptions;
class MizerBrain;
class MizerPrefs;
class TerminalUI;

class CliAdopter {
 public:
  // Results for a run with inOptions and inPrefs, which outlive it.
  CliAdopter(const CliOptions& inOptions, const MizerPrefs& inPrefs)
      : mOptions(inOptions), mPrefs(inPrefs) {}

  // Takes the lines of the results at inResults ("-": standard input); what
  // cannot be used (a line of another version or other settings, a file two
  // lines name, results that cannot be read) is reported on ioUI.
  void Read(const std::string& inResults, TerminalUI& ioUI);
  // Queues the files of the lines taken, in their order.
  void Queue(MizerBrain& ioBrain, TerminalUI& ioUI) const;
  // The optimiser of the run: puts the worker's result for the file in place
  // (twopt.h's TwAdoptResult); safe from several threads at once.
  TwResult Adopt(const TwFile& inFile, uint32_t inSize, const TwContext& inContext) const;

 private:
  struct Adoption {
    CliWorkerLine mLine;
    std::string mReturned;  // where the worker's result is here
  };
  void Take(const std::string& inResults, const std::string& inWhere, std::string_view inEntry,
            TerminalUI& ioUI);

  const CliOptions& mOptions;
  const MizerPrefs& mPrefs;
  std::map<std::string, Adoption> mAdoptions;
  std::set<std::string> mRefused;  // named by two lines
  std::vector<std::string> mOrder;
};
