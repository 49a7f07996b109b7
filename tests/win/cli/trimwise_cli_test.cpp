// trimwise-cli run as a program over real files with the real optimiser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

#include "cli_test_support.h"
#include "mizerprefs.h"

namespace {

// Runs the command-line program as a child process over small files made for each test, then
// checks its exit status, the text on both outputs, the files on disk, the log and the stored
// settings and totals. The tests mostly go the same way: create files, run, then compare with
// expected text built from the sizes found. Stored totals are compared with fixed numbers in
// several tests, so those rely on a store that starts empty. The signal test differs in acting on
// the child while it runs, where the order of signal and input decides the result.
TEST_F(CliTest, UsageVersionAndHelp) {
  const std::string file = MakeFileWith("a.gif", mGif);
  const struct {
    std::vector<std::string> mArgs;
    int mStatus;
    std::string mOutStart;
  } cases[] = {
      {{"--version"}, 0, "Trimwise " TRIMWISE_VERSION "\n"},
      {{"--help"}, 0, "Makes GIF files smaller"},
      {{}, 1, ""},
      {{"--jobs", "0", file}, 1, ""},
      {{"--jobs", "many", file}, 1, ""},
      {{"--no-such-option", file}, 1, ""},
      {{"--backup", "--no-backup", file}, 1, ""},
      {{"--log-all", "--log-results", file}, 1, ""},
  };
  for (const auto &c : cases) {
    const CliResult result = RunCli(c.mArgs);
    // Only the first argument labels a failure, so both "--jobs" cases carry the same label; the
    // values printed with it have to tell them apart.
    const std::string what = c.mArgs.empty() ? "(none)" : c.mArgs[0];
    EXPECT_EQ(result.mStatus, c.mStatus) << what;
    // Compares a prefix only. Where mOutStart is empty the comparison holds for any output, so the
    // usage errors are judged by their status alone.
    EXPECT_EQ(result.mOut.substr(0, c.mOutStart.size()), c.mOutStart) << what;
  }
  EXPECT_EQ(ReadText(file), mGif);  // none of these processed anything

  EXPECT_NE(RunCli({"--jobs", "0", file}).mErr.find("--jobs needs a number of at least 1"),
            std::string::npos);
  // The help names every status, the exit statuses, the record and how to pass it by.
  const std::string help = RunCli({"--help"}).mOut;
  for (const char *status : {"smaller", "unchanged", "already_optimised", "unreadable", "changed",
                             "busy", "refused", "failed", "skipped"}) {
    // The line break, two spaces and trailing space tie the match to an entry of the list. Without
    // them "changed" would be found inside "unchanged" and its own entry could vanish unnoticed.
    EXPECT_NE(help.find("\n  " + std::string(status) + " "), std::string::npos) << status;
  }
  for (const char *word : {"Exit status: 0", "optimised.sqlite3", "--force", "--dry-run",
                           "--verbose", "--show-settings", "--set", "ALLOWCROP", "143"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST_F(CliTest, OneLinePerGifWithTheSettingsTheLogAndTheTotals) {
  const std::string small = MakeFileWith("small.gif", mGif);
  // The upper-case extension is deliberate: the file is found through its folder, not named, so
  // the search has to accept ".GIF" as well as ".gif".
  const std::string same = MakeFileWith("same.GIF", UnchangedGif());
  MakeFileWith("notes.txt", "text");
  const CliResult result = RunCli({Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mErr,
            "");  // no progress line when standard error is not a terminal
  const uint32_t after = SizeOf(small);
  // Stops the test here because the sizes are subtracted below as unsigned numbers, and a file
  // that had grown would wrap to a huge value. The summary's 78 bytes are the 43 left of this file
  // plus the 35 of the unchanged one.
  ASSERT_LT(after, mGif.size());
  // In name order ("same.GIF" before "small.gif"), then the summary; the
  // text file of the folder is only counted.
  EXPECT_EQ(
      LineList(result.mOut),
      (std::vector<std::string>{
          same + ": 35 bytes, unchanged", SmallerLine(small, static_cast<uint32_t>(mGif.size())),
          "Summary: 1 made smaller, 1 unchanged, 0 unreadable, 0 failed, 1 skipped; 1.1 kB "
          "-> 78 bytes, 92.8% saved"}));
  EXPECT_EQ(ReadText(small + ".BAK"), mGif);
  // A backup belongs to a file that is replaced; one left unchanged gets none.
  EXPECT_FALSE(std::filesystem::exists(same + ".BAK"));
  EXPECT_FALSE(std::filesystem::exists(Files() + "/notes.txt.BAK"));
  EXPECT_EQ(Stored(kPrefBytesSaved), static_cast<int64_t>(mGif.size() - after));
  // The unchanged file counts as processed although it adds nothing to the bytes saved; the text
  // file counts in neither total.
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
  // The option makes the run try to replace what stands at the backup's name, since an existing
  // backup is otherwise kept. The missing path is given after the empty file, yet its message is
  // expected first, so the order of messages is not simply that of the arguments.
  const CliResult result = RunCli({"--overwrite-backups", empty, missing, blocked, good});
  EXPECT_EQ(result.mStatus, 2);
  // The two failures are the missing path and the blocked file. The blocked file enters both byte
  // totals at its full size, which is why the saving is about half of what the good file alone
  // would show.
  EXPECT_EQ(result.mOut, SmallerLine(good, static_cast<uint32_t>(mGif.size())) +
                             "\nSummary: 1 made smaller, 0 unchanged, 1 unreadable, 2 failed, 0 "
                             "skipped; 2.1 kB -> 1.1 kB, 47.9% saved\n");
  // In words, without the numbers behind them.
  EXPECT_EQ(result.mErr, "trimwise-cli: " + missing + ": no such file or folder\n" +
                             "trimwise-cli: " + empty +
                             ": not a readable GIF: the file is empty; left as it is\n" +
                             "trimwise-cli: " + blocked +
                             ": a folder has the name of the file or of its backup; left as it "
                             "is\n");
  EXPECT_EQ(ReadText(blocked), mGif);
  // The empty, the blocked and the good file count as processed; the path that does not exist is
  // not.
  EXPECT_EQ(Stored(kPrefFilesProcessed), 3);
}

TEST_F(CliTest, JsonLinesWithEscapedPathsAndASummary) {
  const std::string quoted = MakeFileWith("q\"b\\s\n.gif", mGif);
  // The byte 0xff occurs nowhere in valid UTF-8, so this name cannot be written in JSON as it is.
  const std::string odd = MakeFileWith("\xff.gif", UnchangedGif());
  const std::string empty = MakeFile("empty.gif", 0);
  const CliResult result = RunCli({"--json", quoted, odd, empty});
  EXPECT_EQ(result.mStatus, 2);
  // With --json the reason for a failure stands in the file's own record, so standard error stays
  // empty even though the status is 2.
  EXPECT_EQ(result.mErr, "");
  const uint32_t before = static_cast<uint32_t>(mGif.size());
  const uint32_t after = SizeOf(quoted);
  const std::string folder = Files();
  // A name that is no UTF-8 keeps its bytes, in hexadecimal.
  std::string oddBytes;
  for (const char c : odd) {
    // Room for two digits and the terminating null. The loop covers the whole path, folder
    // included, as "path_bytes" does.
    char hex[3];
    // The cast matters where char is signed: 0xe9 would otherwise be widened to ffffffe9 and cut
    // to "ff" by the buffer.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    oddBytes += hex;
  }
  // Records follow the order of the arguments. The unchanged file adds 35 to both byte totals and
  // the empty one adds nothing, though it still counts among the three files.
  EXPECT_EQ(result.mOut,
            "{\"schema\": 1, \"path\": \"" + folder + "/q\\\"b\\\\s\\u000a.gif\", \"before\": " +
                std::to_string(before) + ", \"after\": " + std::to_string(after) +
                ", \"status\": \"smaller\"}\n"
                "{\"schema\": 1, \"path\": \"" +
                folder + "/\\ufffd.gif\", \"path_bytes\": \"" + oddBytes +
                "\", \"before\": 35, \"after\": 35, "
                "\"status\": \"unchanged\"}\n"
                "{\"schema\": 1, \"path\": \"" +
                folder +
                "/empty.gif\", \"before\": 0, \"after\": 0, "
                "\"status\": \"unreadable\", \"reason\": \"the file is empty\"}\n"
                "{\"schema\": 1, \"summary\": {\"files\": 3, \"smaller\": 1, \"unchanged\": 1, "
                "\"already_optimised\": 0, \"unreadable\": 1, \"left\": 0, \"failed\": 0, "
                "\"skipped\": 0, \"not_started\": 0, \"bytes_before\": " +
                std::to_string(before + 35) + ", \"bytes_after\": " + std::to_string(after + 35) +
                ", \"dry_run\": false}}\n");
  // Every line is JSON to an independent parser, and every file object names
  // a file that is there, by its bytes where its name is no UTF-8.
  const std::string json = mRoot + "/out.json";
  // The stream is a temporary that closes at the end of this statement, so the text is completely
  // written before the parser opens the file.
  std::ofstream(json) << result.mOut;
  EXPECT_EQ(
      std::system(("python3 -c 'import json,os,sys\nfor l in open(sys.argv[1]):\n o = "
                   "json.loads(l)\n if \"path\" in o:\n  p = bytes.fromhex(o[\"path_bytes\"]) "
                   "if \"path_bytes\" in o else o[\"path\"].encode()\n  assert "
                   "os.path.exists(p), p' " +
                   json)
                      .c_str()),
      0);
}

// Each row starts from a clean state, stores settings if it has any, runs with its options and
// then checks both the effect and the store. In the row with "--backup" and "--log", 0 is stored
// for both; the run must still write a backup and a log, and both must still be 0 afterwards.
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
    // The rows use the same file names, so an already optimised file, an old backup, a stored
    // setting or log lines from the row before would decide the outcome of the next.
    std::filesystem::remove_all(Files());
    std::filesystem::remove_all(mRoot + "/config");
    std::filesystem::remove_all(mRoot + "/etc");
    std::filesystem::remove_all(mRoot + "/data");
    std::filesystem::create_directories(Files());
    if (c.mStoredBackup >= 0) Store(kPrefBackup, static_cast<uint32_t>(c.mStoredBackup));
    if (c.mStoredLog >= 0) Store(kPrefLog, static_cast<uint32_t>(c.mStoredLog));
    const std::string small = MakeFileWith("small.gif", mGif);
    const std::string same = MakeFileWith("same.gif", UnchangedGif());
    if (c.mOldBackup) MakeFileWith("small.gif.BAK", "old backup");
    std::vector<std::string> args = c.mArgs;
    args.push_back(small);
    args.push_back(same);
    std::string what;
    for (const std::string &arg : c.mArgs) what += arg + " ";

    const CliResult result = RunCli(args);
    EXPECT_EQ(result.mStatus, 0) << what << result.mErr;
    // The null case has to be taken first, because the other branch builds a std::string from the
    // pointer.
    if (c.mBackupAfter == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(small + ".BAK")) << what;
    } else {
      // "new" is a marker for the original GIF's bytes; other text is compared literally, so "old
      // backup" shows that the earlier backup was not touched.
      EXPECT_EQ(ReadText(small + ".BAK"),
                std::string(c.mBackupAfter) == "new" ? mGif : c.mBackupAfter)
          << what;
    }
    // A log that was never created reads as empty, so "not logged" holds whether the file is
    // absent or merely lacks the path.
    const std::string log = std::filesystem::exists(LogPath()) ? ReadText(LogPath()) : "";
    EXPECT_EQ(log.find(small) != std::string::npos, c.mChangedLogged) << what << log;
    EXPECT_EQ(log.find(same) != std::string::npos, c.mUnchangedLogged) << what << log;
    EXPECT_EQ(Stored(kPrefBackup), c.mStoredBackup) << what;
    EXPECT_EQ(Stored(kPrefLog), c.mStoredLog) << what;
    // No row stores this setting, so it must stay absent even after --crop-single and
    // --no-crop-single.
    EXPECT_EQ(Stored(kPrefAllowCrop), -1) << what;
  }
}

TEST_F(CliTest, PathsFromAListOrStandardInput) {
  const std::string a = MakeFileWith("a.gif", mGif);
  const std::string b = MakeFileWith("b c.gif", UnchangedGif());
  const std::string list = mRoot + "/list";
  // Lines ended by CR LF as well as LF; a missing path is told by its line.
  std::ofstream(list, std::ios::binary) << a << "\r\n\r\n"
                                        << b << "\n"
                                        << Files() << "/gone.gif\r\n";
  CliResult result = RunCli({"--files-from", list});
  EXPECT_EQ(result.mStatus, 2) << result.mErr;
  EXPECT_EQ(LineList(result.mOut),
            (std::vector<std::string>{SmallerLine(a, static_cast<uint32_t>(mGif.size())),
                                      b + ": 35 bytes, unchanged",
                                      "Summary: 1 made smaller, 1 unchanged, 0 unreadable, 1 "
                                      "failed, 0 skipped; 1.1 kB -> 78 bytes, 92.8% saved"}));
  EXPECT_EQ(result.mErr,
            "trimwise-cli: " + list + ":4: " + Files() + "/gone.gif: no such file or folder\n");

  // The separator is built as a one-character string because a "\0" literal would convert to an
  // empty one. The same path is given twice, the last without a separator after it, and the
  // summary must count one file.
  result = RunCli({"-0", "--files-from", "-", "--json"}, b + std::string(1, '\0') + b);
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(
      Lines(result.mOut)
          .count("{\"schema\": 1, \"summary\": {\"files\": 1, \"smaller\": 0, \"unchanged\": 1, "
                 "\"already_optimised\": 0, \"unreadable\": 0, \"left\": 0, \"failed\": 0, "
                 "\"skipped\": 0, \"not_started\": 0, \"bytes_before\": 35, "
                 "\"bytes_after\": 35, \"dry_run\": false}}"),
      1u)
      << result.mOut;

  // A list that cannot be opened gives status 2, as a missing GIF does, not the 1 of a usage
  // error.
  result = RunCli({"--files-from", mRoot + "/no-list"});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr, "trimwise-cli: " + mRoot + "/no-list: no such file or folder\n");
}

// Ctrl+C and a termination request end the run the same way; the exit
// status tells which came, as shells report it.
TEST_F(CliTest, CtrlCOrTerminationCancelsTheRunAndSavesTheTotals) {
  const struct {
    int mSignal;
    // 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    int mStatus;
    const char *mCancelling;
  } cases[] = {
      {SIGINT, 130,
       "trimwise-cli: cancelling after the files in progress (Ctrl+C again to stop at once)"},
      {SIGTERM, 143,
       "trimwise-cli: asked to end: cancelling after the files in progress (asked again, it "
       "stops at once)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mSignal);
    const std::string a = MakeFileWith("a.gif", mGif);
    const std::string b = MakeFileWith("b.gif", mGif);
    // Both rows share one store, so the total before the run is kept for comparison. It is -1 when
    // absent, which the check at the end raises to 0: the first row expects 1, the second 2.
    const int64_t processed = Stored(kPrefFilesProcessed);
    int input[2];
    // Close-on-exec keeps the write end out of the child. If the child held a copy, its input
    // would never end, even after the test closes its own.
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const CliResult result = RunCli({"--files-from", "-"}, "", input[0], [&](pid_t inPid) {
      close(input[0]);
      // Once the tool catches the signal, it is waiting for its list of paths.
      const std::string status = "/proc/" + std::to_string(inPid) + "/status";
      // Waits at most about ten seconds (2000 times 5 ms). A signal sent before the handler is in
      // place would end the child by default action, with no message and no summary.
      for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(status);
        std::string line;
        unsigned long long caught = 0;
        while (std::getline(in, line)) {
          // The value is a hexadecimal mask; stoull skips the white space between the label and
          // the digits.
          if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
        }
        // Signal n is bit n - 1 of the mask: 0x2 for SIGINT, 0x4000 for SIGTERM.
        if ((caught & (1ull << (c.mSignal - 1))) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // The signal goes before the list is written, so the run is already cancelled when it learns
      // of its files and must leave both alone.
      kill(inPid, c.mSignal);
      const std::string list = a + "\n" + b + "\n";
      EXPECT_EQ(write(input[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
      // Ends the list. Until then the child cannot know that two files are all there are, and
      // would go on waiting for more.
      close(input[1]);
    });
    EXPECT_EQ(result.mStatus, c.mStatus) << result.mErr;
    // It says what it does at once, and what it left at the end.
    EXPECT_EQ(result.mErr,
              std::string(c.mCancelling) + "\ntrimwise-cli: cancelled; 2 files were not started\n");
    EXPECT_EQ(result.mOut,
              "Summary: 0 made smaller, 0 unchanged, 0 unreadable, 0 failed, 0 skipped, 2 not "
              "started; 0 bytes -> 0 bytes, 0.0% saved\n");
    EXPECT_EQ(ReadText(a), mGif);
    EXPECT_EQ(ReadText(b), mGif);
    // The file it was about to start.
    EXPECT_EQ(Stored(kPrefFilesProcessed), std::max<int64_t>(processed, 0) + 1);
  }
}

}  // namespace
