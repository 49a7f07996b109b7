// trimwise-cli run as a program over real files with the real optimiser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mizer_test_env.h"
#include "mizerprefs.h"

extern char **environ;

namespace {

const std::string kCli = TRIMWISE_BIN_DIR "/trimwise-cli";

struct CliResult {
  int mStatus;  // exit status, or 128 plus the signal
  std::string mOut;
  std::string mErr;
};

class CliTest : public MizerTestEnv {
 protected:
  // Runs the tool with inArgs; standard input from inInput, or from the pipe
  // inInputFd when that is not -1; inWhileRunning runs with the process id.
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
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
            ReadText(err)};
  }

  static std::set<std::string> Lines(const std::string &inText) {
    std::set<std::string> lines;
    std::istringstream in(inText);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }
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
};

TEST_F(CliTest, UsageVersionAndHelp) {
  const std::string file = MakeFileWith("a.gif", mGif);
  const struct {
    std::vector<std::string> mArgs;
    int mStatus;
    std::string mOutStart;
  } cases[] = {
      {{"--version"}, 0, "Trimwise 1.2\n"},
      {{"--help"}, 0, "Makes GIF files smaller"},
      {{}, 1, ""},
      {{"--no-such-option", file}, 1, ""},
      {{"--backup", "--no-backup", file}, 1, ""},
      {{"--log-all", "--log-results", file}, 1, ""},
  };
  for (const auto &c : cases) {
    const CliResult result = RunCli(c.mArgs);
    const std::string what = c.mArgs.empty() ? "(none)" : c.mArgs[0];
    EXPECT_EQ(result.mStatus, c.mStatus) << what;
    EXPECT_EQ(result.mOut.substr(0, c.mOutStart.size()), c.mOutStart) << what;
  }
  EXPECT_EQ(ReadText(file), mGif);  // none of these processed anything
}

TEST_F(CliTest, OneLinePerGifWithTheSettingsTheLogAndTheTotals) {
  const std::string small = MakeFileWith("small.gif", mGif);
  const std::string same = MakeFileWith("same.GIF", "not a GIF at all");
  MakeFileWith("notes.txt", "text");
  const CliResult result = RunCli({Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mErr,
            "");  // no progress line when standard error is not a terminal
  const uint32_t after = SizeOf(small);
  ASSERT_LT(after, mGif.size());
  EXPECT_EQ(Lines(result.mOut),
            (std::set<std::string>{SmallerLine(small, static_cast<uint32_t>(mGif.size())),
                                   same + ": 16 bytes, unchanged"}));
  EXPECT_EQ(ReadText(small + ".BAK"), mGif);
  EXPECT_FALSE(std::filesystem::exists(same + ".BAK"));
  EXPECT_FALSE(std::filesystem::exists(Files() + "/notes.txt.BAK"));
  EXPECT_EQ(Stored(kPrefBytesSaved), static_cast<int64_t>(mGif.size() - after));
  EXPECT_EQ(Stored(kPrefFilesProcessed), 2);
  const std::string log = ReadText(LogPath());
  EXPECT_NE(log.find(" File: \"" + small + "\" \n     " + std::to_string(mGif.size() - after) +
                     " bytes saved (" + std::to_string(mGif.size()) + " - " +
                     std::to_string(after) + ") "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" File: \"" + same + "\" \n    File Unchanged.\n"), std::string::npos) << log;

  // Optimised output is a GIF that another decoder reads.
  EXPECT_EQ(std::system(("gifsicle --info '" + small + "' > /dev/null").c_str()), 0);
}

TEST_F(CliTest, FailuresAreReportedOnStandardErrorWithExitTwo) {
  const std::string good = MakeFileWith("good.gif", mGif);
  const std::string empty = MakeFile("empty.gif", 0);
  const std::string missing = Files() + "/missing.gif";
  const std::string blocked = MakeFileWith("blocked.gif", mGif);
  std::filesystem::create_directory(blocked + ".BAK");  // a backup cannot replace a folder
  const CliResult result = RunCli({"--overwrite-backups", empty, missing, blocked, good});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mOut, SmallerLine(good, static_cast<uint32_t>(mGif.size())) + "\n");
  EXPECT_EQ(result.mErr, "trimwise-cli: " + missing + ": No such file or directory\n" +
                             "trimwise-cli: " + empty + ": empty or unreadable file\n" +
                             "trimwise-cli: " + blocked +
                             ": the file or its backup could not be read or written "
                             "(error 1: Is a directory)\n");
  EXPECT_EQ(ReadText(blocked), mGif);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 3);
}

TEST_F(CliTest, JsonLinesWithEscapedPathsAndASummary) {
  const std::string quoted = MakeFileWith("q\"b\\s\n.gif", mGif);
  const std::string odd = MakeFileWith("\xff.gif", "not a GIF at all");
  const std::string empty = MakeFile("empty.gif", 0);
  const CliResult result = RunCli({"--json", quoted, odd, empty});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr, "");
  const uint32_t before = static_cast<uint32_t>(mGif.size());
  const uint32_t after = SizeOf(quoted);
  const std::string folder = Files();
  EXPECT_EQ(result.mOut, "{\"path\": \"" + folder + "/q\\\"b\\\\s\\u000a.gif\", \"before\": " +
                             std::to_string(before) + ", \"after\": " + std::to_string(after) +
                             ", \"status\": \"smaller\"}\n"
                             "{\"path\": \"" +
                             folder +
                             "/\\ufffd.gif\", \"before\": 16, \"after\": 16, "
                             "\"status\": \"unchanged\"}\n"
                             "{\"path\": \"" +
                             folder +
                             "/empty.gif\", \"before\": 0, \"after\": 0, "
                             "\"status\": \"failed\", \"error\": \"empty or unreadable file\"}\n"
                             "{\"summary\": {\"files\": 3, \"smaller\": 1, \"bytes_before\": " +
                             std::to_string(before + 16) +
                             ", \"bytes_after\": " + std::to_string(after + 16) + "}}\n");
  // Every line is JSON to an independent parser.
  const std::string json = mRoot + "/out.json";
  std::ofstream(json) << result.mOut;
  EXPECT_EQ(std::system(("python3 -c 'import json,sys\nfor l in "
                         "open(sys.argv[1]): json.loads(l)' " +
                         json)
                            .c_str()),
            0);
}

TEST_F(CliTest, OverridesApplyToThisRunOnly) {
  const struct {
    std::vector<std::string> mArgs;
    int64_t mStoredBackup;  // -1: absent
    int64_t mStoredLog;
    bool mOldBackup;           // a backup exists before the run
    const char *mBackupAfter;  // "new": the file's bytes, null: none
    bool mChangedLogged;
    bool mUnchangedLogged;
  } cases[] = {
      {{}, -1, -1, false, "new", true, true},
      {{"--no-backup"}, -1, -1, false, nullptr, true, true},
      {{"--backup", "--log"}, 0, 0, false, "new", true, true},
      {{"--no-log"}, -1, -1, false, "new", false, false},
      {{"--log-results"}, -1, -1, false, "new", true, false},
      {{"--log-all", "--crop-single"}, -1, -1, false, "new", true, true},
      {{}, -1, -1, true, "old backup", true, true},
      {{"--keep-old-backups", "--no-crop-single"}, -1, -1, true, "old backup", true, true},
      {{"--overwrite-backups"}, -1, -1, true, "new", true, true},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all(Files());
    std::filesystem::remove_all(mRoot + "/config");
    std::filesystem::remove_all(mRoot + "/etc");
    std::filesystem::remove_all(mRoot + "/data");
    std::filesystem::create_directories(Files());
    if (c.mStoredBackup >= 0) Store(kPrefBackup, static_cast<uint32_t>(c.mStoredBackup));
    if (c.mStoredLog >= 0) Store(kPrefLog, static_cast<uint32_t>(c.mStoredLog));
    const std::string small = MakeFileWith("small.gif", mGif);
    const std::string same = MakeFileWith("same.gif", "not a GIF");
    if (c.mOldBackup) MakeFileWith("small.gif.BAK", "old backup");
    std::vector<std::string> args = c.mArgs;
    args.push_back(small);
    args.push_back(same);
    std::string what;
    for (const std::string &arg : c.mArgs) what += arg + " ";

    const CliResult result = RunCli(args);
    EXPECT_EQ(result.mStatus, 0) << what << result.mErr;
    if (c.mBackupAfter == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(small + ".BAK")) << what;
    } else {
      EXPECT_EQ(ReadText(small + ".BAK"),
                std::string(c.mBackupAfter) == "new" ? mGif : c.mBackupAfter)
          << what;
    }
    const std::string log = std::filesystem::exists(LogPath()) ? ReadText(LogPath()) : "";
    EXPECT_EQ(log.find(small) != std::string::npos, c.mChangedLogged) << what << log;
    EXPECT_EQ(log.find(same) != std::string::npos, c.mUnchangedLogged) << what << log;
    EXPECT_EQ(Stored(kPrefBackup), c.mStoredBackup) << what;
    EXPECT_EQ(Stored(kPrefLog), c.mStoredLog) << what;
    EXPECT_EQ(Stored(kPrefAllowCrop), -1) << what;
  }
}

TEST_F(CliTest, PathsFromAListOrStandardInput) {
  const std::string a = MakeFileWith("a.gif", mGif);
  const std::string b = MakeFileWith("b c.gif", "not a GIF");
  std::ofstream(mRoot + "/list") << a << "\n\n" << b << "\n";
  CliResult result = RunCli({"--files-from", mRoot + "/list"});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(Lines(result.mOut),
            (std::set<std::string>{SmallerLine(a, static_cast<uint32_t>(mGif.size())),
                                   b + ": 9 bytes, unchanged"}));

  result = RunCli({"-0", "--files-from", "-", "--json"}, b + std::string(1, '\0') + b);
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(Lines(result.mOut)
                .count("{\"summary\": {\"files\": 1, \"smaller\": 0, "
                       "\"bytes_before\": 9, \"bytes_after\": 9}}"),
            1u)
      << result.mOut;

  result = RunCli({"--files-from", mRoot + "/no-list"});
  EXPECT_EQ(result.mStatus, 2);
}

// Ctrl+C and a termination request end the run the same way; the exit
// status tells which came, as shells report it.
TEST_F(CliTest, CtrlCOrTerminationCancelsTheRunAndSavesTheTotals) {
  const struct {
    int mSignal;
    int mStatus;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mSignal);
    const std::string a = MakeFileWith("a.gif", mGif);
    const std::string b = MakeFileWith("b.gif", mGif);
    const int64_t processed = Stored(kPrefFilesProcessed);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const CliResult result = RunCli({"--files-from", "-"}, "", input[0], [&](pid_t inPid) {
      close(input[0]);
      // Once the tool catches the signal, it is waiting for its list of paths.
      const std::string status = "/proc/" + std::to_string(inPid) + "/status";
      for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(status);
        std::string line;
        unsigned long long caught = 0;
        while (std::getline(in, line)) {
          if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
        }
        if ((caught & (1ull << (c.mSignal - 1))) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      kill(inPid, c.mSignal);
      const std::string list = a + "\n" + b + "\n";
      EXPECT_EQ(write(input[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
      close(input[1]);
    });
    EXPECT_EQ(result.mStatus, c.mStatus) << result.mErr;
    EXPECT_EQ(result.mOut, "");
    EXPECT_EQ(ReadText(a), mGif);
    EXPECT_EQ(ReadText(b), mGif);
    // The file it was about to start.
    EXPECT_EQ(Stored(kPrefFilesProcessed), std::max<int64_t>(processed, 0) + 1);
  }
}

}  // namespace
