// What is around the files that trimwise-cli replaces: a second run on the
// same folder, a program that holds a file's lock, files of other users or
// with other names, FIFOs and unreadable files where a backup goes, names as
// long as a folder allows. The originals survive every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mizer_test_env.h"
#include "ordinary_user.h"
#include "pffilelock.h"
#include "pftemporary.h"
#include "place_of.h"
#include "reliability_support.h"

namespace fs = std::filesystem;

namespace {

class AroundTest : public MizerTestEnv {
 protected:
  void SetUp() override {
    MizerTestEnv::SetUp();
    mGif = CommentedGif(1000);
    mNext = MakeFileWith("next.gif", mGif);
  }
  // trimwise-cli, ended when it has not finished after a minute (a run that
  // waits for ever fails instead of hanging the test); as inUser when given.
  ProgramResult Cli(std::vector<std::string> inArgs, uid_t inUser = uid_t(-1)) {
    inArgs.insert(inArgs.begin(), {"/usr/bin/timeout", "-s", "KILL", "60", mProgram});
    return RunProgram(inArgs, mRoot + "/cli", inUser);
  }
  // The line trimwise-cli gives the next file, optimised as always.
  std::string NextLine() const {
    return mNext + ": " + std::to_string(mGif.size()) + " -> 43 bytes";
  }
  // Hands the test's folders to the ordinary user, with a copy of
  // trimwise-cli that it can run; false when that user cannot reach them.
  bool StageForOrdinaryUser() {
    if (geteuid() != 0) return false;
    fs::permissions(mRoot, fs::perms(0755));
    mProgram = StageCli(mRoot);
    for (const auto& entry : fs::recursive_directory_iterator(mRoot)) {
      if (lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser) != 0) return false;
    }
    return chown(mRoot.c_str(), kOrdinaryUser, kOrdinaryUser) == 0 &&
           OrdinaryUserCanReach({mProgram, Files()});
  }
  std::vector<std::string> Temporaries() const { return TemporariesIn(Files()); }
  static std::vector<std::string> TemporariesIn(const std::string& inFolder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(inFolder)) {
      const std::string name = entry.path().filename();
      if (name.find(kPfTemporaryMark) != std::string::npos) found.push_back(name);
    }
    return found;
  }

  std::string mGif;
  std::string mNext;  // queued after the file in question: the run must still reach it
  std::string mProgram = kTrimwiseCli;
};

// ---- Two programs at once ----------------------------------------------------

using ConcurrentRunsTest = AroundTest;

// Two runs on one folder at the same time: with backups overwritten by both,
// and with no backups beside kept backups. Each file is worked on by one run
// at a time; the other waits, or finds it changed, so every backup holds the
// original and every file the optimised bytes.
TEST_F(ConcurrentRunsTest, TwoRunsOnOneFolderNeverLoseAnOriginal) {
  // Samples that one run makes smaller and a second run leaves as they are:
  // a corpus file, or what runs over it leave, whichever comes first. The
  // largest one (an animation the optimiser needs a while for) is used the
  // most, so that the runs meet often.
  const std::string probe = mRoot + "/probe";
  fs::create_directories(probe);
  std::vector<std::string> sources;
  for (const char* folder : {TRIMWISE_CORPUS "/conformance", TRIMWISE_CORPUS "/malformed"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".gif") sources.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  std::map<std::string, std::string> original;  // by the probe's name
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string name = std::to_string(i).append(".gif");
    fs::copy_file(sources[i], probe + "/" + name);
    original[name] = FileText(sources[i]);
  }
  std::vector<std::map<std::string, std::string>> states{FolderContents(probe)};
  for (int run = 0; run < 4; ++run) {
    Cli({"--no-backup", "--no-log", probe});
    states.push_back(FolderContents(probe));
  }
  struct Sample {
    std::string mOriginal;
    std::string mOptimised;
  };
  std::vector<Sample> samples;
  const Sample* largest = nullptr;
  for (const auto& [name, bytes] : original) {
    for (size_t k = 0; k + 2 < states.size(); ++k) {
      const std::string& now = states[k].at(name);
      const std::string& next = states[k + 1].at(name);
      if (next == now) break;  // left as it is: no sample
      if (states[k + 2].at(name) != next) continue;
      samples.push_back({now, next});
      break;
    }
  }
  ASSERT_GE(samples.size(), 6u);
  for (const Sample& sample : samples) {
    if (largest == nullptr || sample.mOriginal.size() > largest->mOriginal.size()) {
      largest = &sample;
    }
  }

  const struct {
    const char* mName;
    std::vector<std::string> mFirst;
    std::vector<std::string> mSecond;
    bool mBackupMade;  // one run always makes a backup
  } cases[] = {
      {"both overwrite backups", {"--overwrite-backups"}, {"--overwrite-backups"}, true},
      {"no backup beside kept backups", {"--no-backup"}, {"--backup", "--keep-old-backups"}, false},
  };
  constexpr int kRounds = 2;
  constexpr size_t kFiles = 48;
  size_t tried = 0, met = 0, lost = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (int round = 0; round < kRounds; ++round) {
      const std::string folder = mRoot + "/race";
      fs::remove_all(folder);
      fs::create_directories(folder);
      std::map<std::string, const Sample*> source;
      for (size_t i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(i).append(".gif");
        source[name] = i % 2 == 0 ? largest : &samples[(i / 2) % samples.size()];
        std::ofstream(folder + "/" + name, std::ios::binary) << source[name]->mOriginal;
      }
      std::vector<std::string> first = c.mFirst, second = c.mSecond;
      for (std::vector<std::string>* args : {&first, &second}) {
        args->insert(args->begin(), {"/usr/bin/timeout", "-s", "KILL", "120", mProgram});
        args->insert(args->end(), {"--jobs", "4", "--json", "--no-log", folder});
      }
      const StartedProgram a = StartProgram(first, mRoot + "/a");
      const StartedProgram b = StartProgram(second, mRoot + "/b");
      const ProgramResult ra = FinishProgram(a);
      const ProgramResult rb = FinishProgram(b);
      for (const ProgramResult* run : {&ra, &rb}) {
        EXPECT_TRUE(run->mStatus == 0 || run->mStatus == 2) << run->mStatus << run->mErr;
        EXPECT_EQ(run->mOut.find("\"status\": \"failed\""), std::string::npos) << run->mOut;
        for (const char* status : {"\"busy\"", "\"changed\""}) {
          for (size_t at = run->mOut.find(status); at != std::string::npos;
               at = run->mOut.find(status, at + 1)) {
            ++met;
          }
        }
      }
      for (const auto& [name, sample] : source) {
        ++tried;
        const std::string path = folder + "/" + name;
        const bool fileRight = FileText(path) == sample->mOptimised;
        const bool backupRight = fs::exists(path + ".BAK")
                                     ? FileText(path + ".BAK") == sample->mOriginal
                                     : !c.mBackupMade;
        EXPECT_TRUE(fileRight) << name;
        EXPECT_TRUE(backupRight) << name;
        if (!fileRight || !backupRight) ++lost;
      }
      EXPECT_TRUE(TemporariesIn(folder).empty());
    }
  }
  std::printf("two runs on one folder: %zu files, %zu times one run met the other, %zu lost\n",
              tried, met, lost);
}

// This process holds the lock, as a second run would: the file is reported
// busy after a short wait and left, and the run goes on.
TEST_F(ConcurrentRunsTest, AFileThatAnotherProgramWorksOnIsReportedBusy) {
  const std::string held = MakeFileWith("held.gif", mGif);
  PfFileLock lock;
  ASSERT_EQ(lock.Lock(PlaceOf(held), 0), 0);
  ProgramResult result = Cli({"--no-log", held, mNext});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr,
            "trimwise-cli: " + held +
                ": the file is in use by another program, which holds its lock; left as it is\n");
  EXPECT_NE(result.mOut.find(NextLine()), std::string::npos) << result.mOut;
  EXPECT_EQ(ReadText(held), mGif);
  EXPECT_FALSE(fs::exists(held + ".BAK"));
  result = Cli({"--no-log", "--json", held});
  EXPECT_NE(result.mOut.find("\"status\": \"busy\""), std::string::npos) << result.mOut;
}

// Eight runs at once, each on files of its own, log every file: each record
// is whole, with its two lines together, and none is lost.
TEST_F(ConcurrentRunsTest, EightRunsAtOnceLogEveryRecordWhole) {
  constexpr int kRuns = 8;
  constexpr int kFiles = 40;
  std::vector<StartedProgram> runs;
  for (int run = 0; run < kRuns; ++run) {
    const std::string folder = Files() + "/run" + std::to_string(run);
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
      // Long names make long records, which a buffer would cut.
      std::ofstream(folder + "/" + std::string(120, char('a' + run)) + std::to_string(i) + ".gif",
                    std::ios::binary)
          << (i % 2 == 0 ? mGif : OnePixelGif());
    }
    runs.push_back(StartProgram({mProgram, "--log", "--log-all", "--jobs", "2", folder},
                                mRoot + "/run" + std::to_string(run)));
  }
  for (const StartedProgram& run : runs) EXPECT_EQ(FinishProgram(run).mStatus, 0);
  std::istringstream log(ReadText(LogPath()));
  int records = 0;
  for (std::string first, second; std::getline(log, first);) {
    ASSERT_TRUE(std::getline(log, second)) << first;
    EXPECT_NE(first.find(" File: \"" + Files() + "/run"), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with(".gif\" ")) << first;
    EXPECT_TRUE(second == "    File Unchanged." ||
                (second.starts_with("     ") &&
                 second.find(" bytes saved (") != std::string::npos && second.ends_with("%")))
        << second;
    ++records;
  }
  EXPECT_EQ(records, kRuns * kFiles);
}

// Programs at once each add what they did to the totals as they stand: two
// and eight runs on files of their own lose no file and no byte.
TEST_F(ConcurrentRunsTest, RunsAtOnceAddEveryFileToTheTotals) {
  constexpr int kFiles = 40;
  uint32_t files = 0;
  uint32_t saved = 0;
  for (const int runs : {2, 8}) {
    SCOPED_TRACE(runs);
    std::vector<StartedProgram> started;
    for (int run = 0; run < runs; ++run) {
      const std::string folder =
          Files() + "/totals" + std::to_string(runs) + "-" + std::to_string(run);
      fs::create_directories(folder);
      for (int i = 0; i < kFiles; ++i) {
        std::ofstream(folder + "/" + std::to_string(i) + ".gif", std::ios::binary) << mGif;
      }
      started.push_back(StartProgram({mProgram, "--no-log", "--jobs", "2", folder},
                                     mRoot + "/totals" + std::to_string(run)));
    }
    for (const StartedProgram& run : started) EXPECT_EQ(FinishProgram(run).mStatus, 0);
    files += uint32_t(runs * kFiles);
    saved += uint32_t(runs * kFiles) * uint32_t(mGif.size() - 43);
    EXPECT_EQ(Stored(kPrefFilesProcessed), files);
    EXPECT_EQ(Stored(kPrefBytesSaved), saved);
  }
}

// Another program holds a write transaction on the record of optimised files
// all along: the run waits for it once, goes on with every file, says once
// that the record was busy, and adds its files when the record is free.
TEST_F(ConcurrentRunsTest, ABusyRecordCostsARunOneWait) {
  const std::string record = mRoot + "/data/Tanager/optimised.sqlite3";
  ASSERT_EQ(Cli({"--no-log", mNext}).mStatus, 0);  // the record exists
  constexpr int kFiles = 16;
  std::vector<std::string> args{mProgram, "--no-log", "--jobs", "4"};
  for (int i = 0; i < kFiles; ++i) args.push_back(MakeFileWith(std::to_string(i) + ".gif", mGif));
  // The holder keeps its transaction until its standard input ends; the run
  // does not inherit the pipes.
  int toHolder[2];
  int fromHolder[2];
  ASSERT_EQ(pipe2(toHolder, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromHolder, O_CLOEXEC), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    dup2(toHolder[0], 0);
    dup2(fromHolder[1], 1);
    close(toHolder[1]);
    close(fromHolder[0]);
    execl("/usr/bin/python3", "python3", "-c",
          "import sqlite3, sys\n"
          "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
          "db.execute('BEGIN IMMEDIATE')\n"
          "print('held', flush=True)\n"
          "sys.stdin.read()\n"
          "db.execute('COMMIT')\n",
          record.c_str(), nullptr);
    _exit(127);
  }
  close(toHolder[0]);
  close(fromHolder[1]);
  char held[5] = {};
  ASSERT_EQ(read(fromHolder[0], held, 4), 4);
  ASSERT_STREQ(held, "held");
  const StartedProgram run = StartProgram(args, mRoot + "/busy");
  // Every file is reported while the record is still held: a run that
  // waited for the record at each file would take minutes here.
  const auto reported = [&] {
    const std::string out = FileText(run.mOut);
    return std::count(out.begin(), out.end(), '\n');
  };
  for (int look = 0; look < 3000 && reported() < kFiles; ++look) usleep(10000);
  EXPECT_EQ(reported(), kFiles) << FileText(run.mOut);
  close(toHolder[1]);  // the holder commits and lets go
  waitpid(holder, nullptr, 0);
  close(fromHolder[0]);
  const ProgramResult result = FinishProgram(run);
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  const std::string busy = "the record of optimised files is busy";
  const size_t at = result.mErr.find(busy);
  EXPECT_NE(at, std::string::npos) << result.mErr;
  EXPECT_EQ(result.mErr.find(busy, at + 1), std::string::npos) << result.mErr;
  // The files went into the record at the end.
  args.erase(args.begin());
  const ProgramResult again = Cli(args);
  EXPECT_NE(again.mOut.find(std::to_string(kFiles) + " already optimised"), std::string::npos)
      << again.mOut;
}

// ---- Owners, links and permission bits ---------------------------------------

using OwnersTest = AroundTest;

// A file with a second name, or without any write bit (even for root): left
// with the reason unless a backup is written first, and then rewritten in
// place where that keeps every name.
TEST_F(OwnersTest, OtherNamesAndMissingWriteBitsAreNotLost) {
  const std::string linked = MakeFileWith("linked.gif", mGif);
  const std::string second = Files() + "/second.gif";
  fs::create_hard_link(linked, second);
  const std::string readOnly = MakeFileWith("readonly.gif", mGif);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);

  ProgramResult result = Cli({"--no-log", "--no-backup", linked, readOnly, mNext});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr,
            "trimwise-cli: " + linked +
                ": not replaced, as the file has 2 hard links; left as it is\n" + "trimwise-cli: " +
                readOnly + ": not replaced, as the file has no write permission; left as it is\n");
  EXPECT_NE(result.mOut.find(NextLine()), std::string::npos) << result.mOut;
  EXPECT_EQ(ReadText(second), mGif);

  result = Cli({"--no-log", linked, readOnly});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr,
            "trimwise-cli: " + readOnly +
                ": not replaced, as the file has no write permission; left as it is\n");
  EXPECT_EQ(ReadText(linked + ".BAK"), mGif);
  EXPECT_EQ(fs::file_size(linked), 43u);
  EXPECT_EQ(ReadText(second), ReadText(linked));
  EXPECT_EQ(fs::hard_link_count(linked), 2u);
  EXPECT_EQ(ReadText(readOnly), mGif);
  EXPECT_FALSE(fs::exists(readOnly + ".BAK"));
  EXPECT_TRUE(Temporaries().empty());
}

// As an ordinary user, a read-only folder with a file that cannot be read,
// one without write bits and one the folder keeps from being replaced: each
// is told with its true reason, and is in exactly one category of the text
// and of the JSON summary, which add up to the files seen.
TEST_F(OwnersTest, EveryFileLeftAloneIsCountedWithItsReason) {
  const std::string folder = Files() + "/locked";
  fs::create_directory(folder);
  for (const char* name : {"a.gif", "b.gif", "c.gif"})
    MakeFileWith(std::string("locked/") + name, mGif);
  if (!StageForOrdinaryUser()) {
    GTEST_SKIP() << "needs root and a folder that user " << kOrdinaryUser << " can reach";
  }
  ASSERT_EQ(chmod((folder + "/a.gif").c_str(), 0000), 0);
  ASSERT_EQ(chmod((folder + "/b.gif").c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const ProgramResult text = Cli({"--no-log", folder}, kOrdinaryUser);
  EXPECT_EQ(text.mStatus, 2);
  EXPECT_EQ(text.mErr, "trimwise-cli: " + folder +
                           "/a.gif: not a readable GIF: permission denied: the file cannot be "
                           "read; left as it is\n"
                           "trimwise-cli: " +
                           folder +
                           "/b.gif: not replaced, as the file has no write permission; left as it "
                           "is\n"
                           "trimwise-cli: " +
                           folder +
                           "/c.gif: permission denied: the folder is read-only; left as it is\n");
  EXPECT_NE(text.mOut.find("Summary: 0 made smaller, 0 unchanged, 1 unreadable, 1 left as they "
                           "were, 1 failed, 0 skipped;"),
            std::string::npos)
      << text.mOut;
  const ProgramResult json = Cli({"--no-log", "--json", folder}, kOrdinaryUser);
  EXPECT_NE(json.mOut.find(
                "{\"schema\": 1, \"summary\": {\"files\": 3, \"smaller\": 0, \"unchanged\": 0, "),
            std::string::npos)
      << json.mOut;
  EXPECT_NE(json.mOut.find("\"unreadable\": 1, \"left\": 1, \"failed\": 1, \"skipped\": 0, "
                           "\"not_started\": 0,"),
            std::string::npos)
      << json.mOut;
  // Named, the file that cannot be read is refused before the run: still one
  // file, with the same words.
  const ProgramResult named = Cli({"--no-log", "--json", folder + "/a.gif"}, kOrdinaryUser);
  EXPECT_NE(named.mOut.find("permission denied: the file cannot be read"), std::string::npos)
      << named.mOut;
  EXPECT_NE(named.mOut.find("{\"schema\": 1, \"summary\": {\"files\": 1,"), std::string::npos)
      << named.mOut;
  chmod(folder.c_str(), 0755);
}

// As an ordinary user, a file of root's that the user's group may write: a
// rename would give it to the user, so it is left, or rewritten in place after
// its backup; it stays root's.
TEST_F(OwnersTest, AnotherUsersFileKeepsItsOwner) {
  if (!StageForOrdinaryUser()) {
    GTEST_SKIP() << "needs root and a folder that user " << kOrdinaryUser << " can reach";
  }
  const std::string shared = MakeFileWith("shared.gif", mGif);
  ASSERT_EQ(chown(shared.c_str(), 0, kOrdinaryUser), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0664), 0);
  struct stat before;
  ASSERT_EQ(stat(shared.c_str(), &before), 0);

  ProgramResult result = Cli({"--no-log", "--no-backup", shared, mNext}, kOrdinaryUser);
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr,
            "trimwise-cli: " + shared +
                ": not replaced, as the file is owned by another user; left as it is\n");
  EXPECT_NE(result.mOut.find(NextLine()), std::string::npos) << result.mOut;
  EXPECT_EQ(ReadText(shared), mGif);

  result = Cli({"--no-log", shared}, kOrdinaryUser);
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  struct stat info;
  ASSERT_EQ(stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_ino, before.st_ino);
  EXPECT_EQ(info.st_size, 43);
  EXPECT_EQ(ReadText(shared + ".BAK"), mGif);
  EXPECT_TRUE(Temporaries().empty());
}

// An ACL that lets another user write, and a user attribute, stay with the
// file and go with its backup.
TEST_F(OwnersTest, AttributesAndACLsStayWithTheFileAndItsBackup) {
  const std::string file = MakeFileWith("acl.gif", mGif);
  // The kernel's form of an ACL: user::rw- user:65534:rw- group::r-- mask::rw- other::r--
  const uint32_t header = 2;
  const uint16_t entries[][2] = {{0x01, 6}, {0x02, 6}, {0x04, 4}, {0x10, 6}, {0x20, 4}};
  std::string acl(reinterpret_cast<const char*>(&header), 4);
  for (const auto& entry : entries) {
    acl.append(reinterpret_cast<const char*>(entry), 4);
    const uint32_t id = entry[0] == 0x02 ? kOrdinaryUser : 0xFFFFFFFF;
    acl.append(reinterpret_cast<const char*>(&id), 4);
  }
  if (setxattr(file.c_str(), "user.origin", "camera", 6, 0) != 0 ||
      setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no extended attributes or ACLs: "
                 << std::strerror(errno);
  }
  const ProgramResult result = Cli({"--no-log", file});
  ASSERT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(fs::file_size(file), 43u);
  for (const std::string& path : {file, file + ".BAK"}) {
    SCOPED_TRACE(path);
    char value[256];
    ssize_t got = getxattr(path.c_str(), "user.origin", value, sizeof value);
    EXPECT_EQ(std::string(value, std::max<ssize_t>(got, 0)), "camera");
    got = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    EXPECT_EQ(std::string(value, std::max<ssize_t>(got, 0)), acl);
  }
}

// Started with no standard input at all, the first file the program opens
// gets descriptor 0, which the file layer takes for "none".
TEST_F(OwnersTest, NoStandardInputChangesNothing) {
  const std::string file = MakeFileWith("a.gif", mGif);
  const ProgramResult result = RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" --no-log \"$1\" <&-", mProgram, file}, mRoot + "/cli");
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(fs::file_size(file), 43u);
  EXPECT_EQ(ReadText(file + ".BAK"), mGif);
}

// ---- Odd files in the way ------------------------------------------------------

using OddFilesTest = AroundTest;

// A FIFO where the backup goes is an existing backup, kept without being
// opened; overwriting backups does not replace it either.
TEST_F(OddFilesTest, AFifoWhereTheBackupGoesBlocksNothing) {
  const struct {
    const char* mOption;
    int mStatus;
    bool mOptimised;
  } cases[] = {{"--keep-old-backups", 0, true}, {"--overwrite-backups", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mOption);
    const std::string file = MakeFileWith("x.gif", mGif);
    std::ofstream(mNext, std::ios::binary | std::ios::trunc) << mGif;
    fs::remove(file + ".BAK");
    ASSERT_EQ(mkfifo((file + ".BAK").c_str(), 0644), 0);
    const ProgramResult result = Cli({"--no-log", c.mOption, file, mNext});
    EXPECT_EQ(result.mStatus, c.mStatus) << result.mErr;
    EXPECT_EQ(fs::file_size(file), c.mOptimised ? 43u : mGif.size());
    EXPECT_TRUE(fs::is_fifo(file + ".BAK"));
    EXPECT_NE(result.mOut.find(NextLine()), std::string::npos) << result.mOut;
    if (!c.mOptimised) {
      EXPECT_EQ(result.mErr, "trimwise-cli: " + file +
                                 ": something other than a file has the name of the file or of "
                                 "its backup; left as it is\n");
    }
  }
}

// A backup that the user may not read is still a backup, and is kept.
TEST_F(OddFilesTest, AnUnreadableBackupIsKept) {
  const std::string file = MakeFileWith("x.gif", mGif);
  MakeFileWith("x.gif.BAK", "the first backup");
  if (!StageForOrdinaryUser()) {
    GTEST_SKIP() << "needs root and a folder that user " << kOrdinaryUser << " can reach";
  }
  ASSERT_EQ(chown((file + ".BAK").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((file + ".BAK").c_str(), 0), 0);
  const ProgramResult result = Cli({"--no-log", "--keep-old-backups", file}, kOrdinaryUser);
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(fs::file_size(file), 43u);
  EXPECT_EQ(ReadText(file + ".BAK"), "the first backup");
}

// Names up to the longest a folder allows: the temporaries' names are cut to
// fit, and the sweep of a later run still finds a killed run's temporaries.
TEST_F(OddFilesTest, NamesAsLongAsAFolderAllows) {
  const struct {
    size_t mLength;
    const char* mOption;
    int mStatus;
    bool mOptimised;
  } cases[] = {
      {235, "--backup", 0, true},    {240, "--backup", 0, true},  {251, "--backup", 0, true},
      {255, "--no-backup", 0, true}, {252, "--backup", 2, false},  // "<name>.BAK" is too long
      {255, "--backup", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mLength);
    const std::string name = std::string(c.mLength - 4, 'n') + ".gif";
    const std::string file = MakeFileWith(name, mGif);
    // What a killed run left: a temporary of this file, and one of another
    // file whose name only differs beyond the cut.
    const std::string stale = Files() + "/" + PfTemporaryPrefix(name) + "KILLED";
    const std::string otherName = std::string(c.mLength - 5, 'n') + "o.gif";
    const std::string otherStale = Files() + "/" + PfTemporaryPrefix(otherName) + "KILLED";
    MakeFileWith(fs::path(stale).filename(), "stale");
    MakeFileWith(fs::path(otherStale).filename(), "stale");
    const ProgramResult result = Cli({"--no-log", c.mOption, file});
    EXPECT_EQ(result.mStatus, c.mStatus) << result.mErr;
    if (!c.mOptimised) {
      EXPECT_EQ(result.mErr, "trimwise-cli: " + file +
                                 ": not replaced, as the backup's name would be too long; left as "
                                 "it is\n");
    }
    EXPECT_EQ(fs::file_size(file), c.mOptimised ? 43u : mGif.size());
    if (c.mOptimised && std::string(c.mOption) == "--backup") {
      EXPECT_EQ(ReadText(file + ".BAK"), mGif);
    }
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(otherStale));
    fs::remove(otherStale);
    EXPECT_TRUE(Temporaries().empty());
    std::error_code tooLong;  // "<name>.BAK" of the longest names
    fs::remove(file);
    fs::remove(file + ".BAK", tooLong);
  }
}

// A file beyond sizes of 32 bits is refused in words of its own, not taken
// for an empty one.
TEST_F(OddFilesTest, AFileLargerThan4GBIsRefusedSo) {
  const std::string file = MakeFileWith("huge.gif", mGif);
  std::error_code error;
  fs::resize_file(file, uint64_t(5) << 30, error);  // sparse: no disk is used
  if (error) GTEST_SKIP() << "this file system takes no file of 5 GiB: " << error.message();
  const ProgramResult result = Cli({"--no-log", "--json", file});
  fs::remove(file);
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_NE(result.mOut.find("\"status\": \"refused\", \"reason\": \"not replaced, as the file "
                             "is larger than 4 GB\""),
            std::string::npos)
      << result.mOut;
}

// A name with a newline and a quote is written to the log escaped: it cannot
// add a record line of its own, or close the path's quotes.
TEST_F(OddFilesTest, ANewlineInANameCannotForgeALogRecord) {
  const std::string file = MakeFileWith("two\n12-31-2025  File: \"forged.gif", mGif);
  const ProgramResult result = Cli({"--log", file});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  const std::string log = ReadText(LogPath());
  EXPECT_NE(log.find(Files() + "/two\\x0a12-31-2025  File: \\x22forged.gif\" \n     "),
            std::string::npos)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

}  // namespace
