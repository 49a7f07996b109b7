// The paths trimwise-cli is given: on the command line and in lists of
// --files-from, queued on the batch driver as a drop would queue them.
#pragma once

#include <string>
#include <vector>

class CliTree;
class MizerBrain;
class MizerOutput;
class TerminalUI;

// A path and where it was named: "" for the command line, else the list's
// name and line number ("list.txt:3"; the entry's number with NUL-separated
// lists).
struct CliPath {
  std::string mPath;
  std::string mWhere;
};

// The bytes of the file at inPath ("-": standard input); false, with the
// platform error number in outErrno, when it cannot be read.
bool ReadWholeText(const std::string& inPath, std::string* outText, int* outErrno);

// The entries of the list at inList ("-": standard input), one a line or,
// with inNulSeparated, separated by NUL characters; a carriage return before
// a line end is dropped and empty entries are passed over. False, with the
// platform error number in outErrno, when the list cannot be read.
bool ReadPathList(const std::string& inList, bool inNulSeparated, std::vector<CliPath>* ioPaths,
                  int* outErrno);

// How named paths are queued: where their results go (null: in place), and
// the walk that takes folders to any depth (null: one level).
struct CliQueueing {
  MizerOutput* mOutput = nullptr;
  CliTree* mTree = nullptr;
};

// Queues a file as it is and a folder by its files (or for the walk); a path
// that cannot be used, or a folder that queues nothing, is reported on ioUI.
void QueuePath(MizerBrain& ioBrain, TerminalUI& ioUI, const CliPath& inPath,
               const CliQueueing& inHow = CliQueueing());
