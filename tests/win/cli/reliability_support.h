// Helpers of the reliability tests: trimwise-cli run as a separate process
// (optionally as an ordinary user), snapshots of folders, and Pillow's count
// of the frames it can decode.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ordinary_user.h"

inline const std::string kTrimwiseCli = TRIMWISE_BIN_DIR "/trimwise-cli";

struct ProgramResult {
  int mStatus = -1;  // exit status, or 128 plus the signal that ended it
  int mSignal = 0;   // the signal that ended it, or 0
  std::string mOut;
  std::string mErr;
  long mMaxRssKb = 0;  // peak resident memory of the process
};

inline std::string FileText(const std::string& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program started by StartProgram, not waited for yet.
struct StartedProgram {
  pid_t mPid = -1;
  std::string mOut;  // where its standard output and error go
  std::string mErr;
};

// Starts inArgs (the program first) with standard output and error captured
// in files beside inScratch; as user and group inUser when it is not -1.
// inInChild runs in the new process just before the program starts (to set
// limits or the environment). A program that cannot be started exits with
// 122, and its error output says why.
inline StartedProgram StartProgram(const std::vector<std::string>& inArgs,
                                   const std::string& inScratch, uid_t inUser = uid_t(-1),
                                   const std::function<void()>& inInChild = nullptr) {
  StartedProgram started{-1, inScratch + ".out", inScratch + ".err"};
  std::vector<char*> argv;
  for (const std::string& arg : inArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = open(started.mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(started.mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int inFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || inFd < 0) _exit(120);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (inUser != uid_t(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(inUser) != 0 || setuid(inUser) != 0)) {
      _exit(121);
    }
    if (inInChild) inInChild();
    execv(argv[0], argv.data());
    dprintf(2, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(122);
  }
  if (pid < 0) ADD_FAILURE() << "fork failed";
  started.mPid = pid;
  return started;
}

// Waits for a started program and collects what it wrote.
inline ProgramResult FinishProgram(const StartedProgram& inStarted) {
  ProgramResult result;
  if (inStarted.mPid < 0) return result;
  int status = 0;
  struct rusage usage {};
  wait4(inStarted.mPid, &status, 0, &usage);
  result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.mSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.mOut = FileText(inStarted.mOut);
  result.mErr = FileText(inStarted.mErr);
  result.mMaxRssKb = usage.ru_maxrss;
  std::filesystem::remove(inStarted.mOut);
  std::filesystem::remove(inStarted.mErr);
  return result;
}

// Runs inArgs as StartProgram starts them and waits for them.
inline ProgramResult RunProgram(const std::vector<std::string>& inArgs,
                                const std::string& inScratch, uid_t inUser = uid_t(-1),
                                const std::function<void()>& inInChild = nullptr) {
  return FinishProgram(StartProgram(inArgs, inScratch, inUser, inInChild));
}

// trimwise-cli (or the copy inProgram) with inArgs; the settings and the log
// come from the environment, which the test has pointed at its own folder.
inline ProgramResult RunCli(const std::vector<std::string>& inArgs, const std::string& inScratch,
                            uid_t inUser = uid_t(-1), const std::string& inProgram = kTrimwiseCli,
                            const std::function<void()>& inInChild = nullptr) {
  std::vector<std::string> args{inProgram};
  args.insert(args.end(), inArgs.begin(), inArgs.end());
  return RunProgram(args, inScratch, inUser, inInChild);
}

// A copy of trimwise-cli in inFolder/bin, for the ordinary user to run: the
// built program may lie in a folder that user cannot enter.
inline std::string StageCli(const std::string& inFolder) {
  std::filesystem::create_directories(inFolder + "/bin");
  const std::string program = inFolder + "/bin/trimwise-cli";
  std::filesystem::copy_file(kTrimwiseCli, program,
                             std::filesystem::copy_options::overwrite_existing);
  return program;
}

// Every entry of a folder (hidden ones included) with its bytes; folders and
// links are listed with a marker instead.
inline std::map<std::string, std::string> FolderContents(const std::string& inFolder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(inFolder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "<link>";
    } else if (entry.is_directory()) {
      contents[name] = "<folder>";
    } else {
      contents[name] = FileText(entry.path().string());
    }
  }
  return contents;
}

// How many frames Pillow decodes from each file, or -1 where it fails.
inline std::vector<int> PillowFrameCounts(const std::vector<std::string>& inPaths) {
  std::string command =
      "/usr/bin/python3 -c 'import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  n = -1\n"
      "  try:\n"
      "    im = Image.open(p)\n"
      "    n = 0\n"
      "    while True:\n"
      "      im.load()\n"
      "      n += 1\n"
      "      try:\n"
      "        im.seek(im.tell() + 1)\n"
      "      except EOFError:\n"
      "        break\n"
      "  except Exception:\n"
      "    n = -1\n"
      "  print(n)\n'";
  for (const std::string& path : inPaths) command += " '" + path + "'";
  std::vector<int> counts;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run python3";
    return counts;
  }
  int count = 0;
  while (std::fscanf(pipe, "%d", &count) == 1) counts.push_back(count);
  EXPECT_EQ(pclose(pipe), 0) << "python3 with Pillow failed";
  EXPECT_EQ(counts.size(), inPaths.size());
  return counts;
}
