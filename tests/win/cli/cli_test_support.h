// trimwise-cli run as a program over real files with the real optimiser: a
// fixture that runs it with standard input, output and error in files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mizer_test_env.h"

extern char **environ;

inline const std::string kCli = TRIMWISE_BIN_DIR "/trimwise-cli";

struct CliResult {
  int mStatus;  // exit status, or 128 plus the signal
  std::string mOut;
  std::string mErr;
};

class CliTest : public MizerTestEnv {
 protected:
  // Runs the tool with inArgs; standard input from inInput, or from the pipe
  // inInputFd when that is not -1; inWhileRunning runs with the process id.
  // In the folder mWorkingFolder when it is set, and with standard error on
  // mErrorFd when that is not -1.
  CliResult RunCli(const std::vector<std::string> &inArgs, const std::string &inInput = "",
                   int inInputFd = -1, const std::function<void(pid_t)> &inWhileRunning = nullptr) {
    const std::string in = mRoot + "/stdin";
    const std::string out = mRoot + "/stdout";
    const std::string err = mRoot + "/stderr";
    std::ofstream(in, std::ios::binary) << inInput;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inInputFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, inInputFd, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (mErrorFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, mErrorFd, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    if (!mWorkingFolder.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, mWorkingFolder.c_str());
    }
    std::vector<char *> argv{const_cast<char *>(kCli.c_str())};
    for (const std::string &arg : inArgs) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << kCli;
    if (spawned != 0) return {-1, "", ""};
    if (inWhileRunning) inWhileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadText(out),
            mErrorFd >= 0 ? "" : ReadText(err)};
  }

  static std::set<std::string> Lines(const std::string &inText) {
    std::set<std::string> lines;
    std::istringstream in(inText);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }
  // The lines of inText in order.
  static std::vector<std::string> LineList(const std::string &inText) {
    std::vector<std::string> lines;
    std::istringstream in(inText);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A real GIF that the optimiser cannot make smaller.
  static std::string UnchangedGif() { return ReadText(TRIMWISE_CORPUS "/conformance/depth1.gif"); }
  static uint32_t SizeOf(const std::string &inPath) {
    return static_cast<uint32_t>(std::filesystem::file_size(inPath));
  }
  static std::string Percent(uint32_t inSaved, uint32_t inBase) {
    char text[32];
    std::snprintf(text, sizeof(text), "%3.1f",
                  static_cast<float>(inSaved) * 100.0 / static_cast<float>(inBase));
    return text;
  }
  std::string SmallerLine(const std::string &inPath, uint32_t inBefore) const {
    const uint32_t after = SizeOf(inPath);
    return inPath + ": " + std::to_string(inBefore) + " -> " + std::to_string(after) + " bytes, " +
           Percent(inBefore - after, inBefore) + "% saved";
  }
  void SetUp() override {
    MizerTestEnv::SetUp();
    mGif = CommentedGif(1000);
  }

  std::string mGif;
  std::string mWorkingFolder;
  int mErrorFd = -1;
};
