// trimwise-cli's command line: what it is asked to do, and its help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cliterminal.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;   // the command line cannot be used
inline constexpr int kExitFailed = 2;  // a file or path failed, or was not a readable GIF
// A run ended by a signal exits with 128 plus its number, as shells report
// it: 130 after Ctrl+C, 143 after a termination request.
inline constexpr int kExitSignalBase = 128;

struct CliOptions {
  std::vector<std::string> mPaths;
  std::vector<std::string> mLists;  // of --files-from, in order
  bool mNulSeparated = false;
  uint32_t mJobs = 1;
  bool mForce = false;  // optimise files the record knows too
  bool mShowSettings = false;
  std::vector<std::string> mStore;  // NAME=VALUE of --set, in order
  CliReportOptions mReport;
  bool mRecursive = false;    // folders walked to any depth
  bool mFollowLinks = false;  // links to folders followed in the walk
  std::string mOutput;        // the folder the results go to; empty: in place
  bool mInfo = false;         // the paths are files to describe, changing nothing
  // Spreading a batch over other machines (cliworker.h, cliadopt.h): the
  // paths are copies to optimise into the output folder, keeping nothing;
  // paths whose GIF files the record does not know, to list; or results of
  // workers, to put in place.
  bool mWorker = false;
  bool mPending = false;
  bool mAdopt = false;
  // Settings for this run only, in the order given.
  std::vector<std::pair<const char*, uint32_t>> mOverrides;

  // Whether there are files to optimise, or settings to store or show.
  bool HasFiles() const { return !mPaths.empty() || !mLists.empty(); }
};

namespace CLI {
class App;
}

// The command line on ioApp: the program's name, what it does, its options
// with their help, and the help's closing text, each option filling
// ioOptions when it is parsed. The help, the manual page and the shells'
// completions are all made from it.
void DescribeCommandLine(CLI::App& ioApp, CliOptions& ioOptions);
// Fills outOptions from the command line. An exit status when the program is
// done already (--help, --version, or a command line that cannot be used,
// said on standard error); nothing when it goes on.
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions* outOptions);
