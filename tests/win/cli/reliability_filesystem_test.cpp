// Failures around the file system, with trimwise-cli on real folders: a full
// file system during the backup and during the write, a file or folder the
// user may not write, files that vanish or turn into folders after they were
// queued. Every time the original survives, the failure is reported and the
// run goes on with the next file. Links and permission bits are kept.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mizer_test_env.h"
#include "mizerbrain.h"
#include "reliability_support.h"

namespace fs = std::filesystem;

namespace {

class FileSystemFailureTest : public MizerTestEnv {
 protected:
  void SetUp() override {
    MizerTestEnv::SetUp();
    mGif = CommentedGif(1000);
    mNext = MakeFileWith("next.gif", mGif);
  }
  void TearDown() override {
    for (const std::string& mount : mMounts) umount2(mount.c_str(), MNT_DETACH);
    MizerTestEnv::TearDown();
  }

  // Lets the ordinary user reach and write the test's folders.
  void HandToNobody() {
    fs::permissions(mRoot, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(mRoot)) {
      ASSERT_EQ(lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0) << entry.path();
    }
    ASSERT_EQ(chown(mRoot.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  }

  // A tmpfs of inBytes mounted on a new folder inName of the files folder;
  // false when this process may not mount one.
  bool MountSmallFileSystem(const std::string& inName, size_t inBytes) {
    const std::string folder = Files() + "/" + inName;
    fs::create_directory(folder);
    const std::string options = "size=" + std::to_string(inBytes);
    if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return false;
    }
    mMounts.push_back(folder);
    return true;
  }
  // The folder inName of the files folder, made read-only by a bind mount of
  // itself, as a file system remounted read-only is; false when this process
  // may not mount.
  bool MountReadOnly(const std::string& inName) {
    const std::string folder = Files() + "/" + inName;
    if (geteuid() != 0 || mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return false;
    }
    mMounts.push_back(folder);
    return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  // Fills the file system of inFolder up to inFreePages pages of 4096 bytes.
  static void FillUpTo(const std::string& inFolder, uint64_t inFreePages) {
    struct statvfs info;
    ASSERT_EQ(statvfs(inFolder.c_str(), &info), 0);
    ASSERT_EQ(info.f_frsize, 4096u);
    ASSERT_GE(info.f_bavail, inFreePages);
    std::ofstream filler(inFolder + "/filler", std::ios::binary);
    const std::string page(4096, 'f');
    for (uint64_t i = 0; i < info.f_bavail - inFreePages; ++i) filler << page;
    filler.close();
    ASSERT_EQ(statvfs(inFolder.c_str(), &info), 0);
    ASSERT_EQ(info.f_bavail, inFreePages);
  }

  std::string mGif;
  std::string mNext;  // queued after the file that fails: the run must still reach it
  std::vector<std::string> mMounts;
};

// The hidden temporary files of the optimiser and of backups.
std::vector<std::string> TemporariesIn(const std::string& inFolder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(inFolder)) {
    const std::string name = entry.path().filename();
    if (name.find(".trimwise-") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST_F(FileSystemFailureTest, TheOriginalSurvivesAndTheRunGoesOn) {
  // A file that a full file system lets neither be backed up nor rewritten.
  const std::string big = CommentedGif(200000);
  const uint64_t bigPages = (big.size() + 4095) / 4096;
  struct Case {
    const char* mName;
    bool mAsNobody;
    std::vector<std::string> mOptions;
    // An older backup that is there before the run, and stays as it was; a
    // file that is not written leaves no backup of its own behind.
    bool mOlderBackup;
    // Prepares the file's folder and returns the file; "" to skip the case.
    std::function<std::string()> mPrepare;
    // What the user is told after the file's path, the same with or without a backup.
    const char* mMessage;
  };
  constexpr char kReadOnlyFolder[] = "permission denied: the folder is read-only; left as it is";
  constexpr char kFull[] = "no space left on the device; left as it is";
  const Case cases[] = {
      {"read-only file",
       true,
       {},
       false,
       [&] {
         const std::string file = MakeFileWith("readonly.gif", mGif);
         fs::permissions(file, fs::perms(0444));
         return file;
       },
       "not replaced, as the file has no write permission; left as it is"},
      {"read-only folder, backup",
       true,
       {},
       false,
       [&] {
         fs::create_directory(Files() + "/locked");
         const std::string file = MakeFileWith("locked/a.gif", mGif);
         fs::permissions(Files() + "/locked", fs::perms(0555));
         return file;
       },
       kReadOnlyFolder},
      {"read-only folder, no backup",
       true,
       {"--no-backup"},
       false,
       [&] {
         fs::create_directory(Files() + "/locked2");
         const std::string file = MakeFileWith("locked2/a.gif", mGif);
         fs::permissions(Files() + "/locked2", fs::perms(0555));
         return file;
       },
       kReadOnlyFolder},
      {"read-only file system",
       false,
       {},
       false,
       [&]() -> std::string {
         fs::create_directory(Files() + "/rofs");
         const std::string file = MakeFileWith("rofs/a.gif", mGif);
         return MountReadOnly("rofs") ? file : "";
       },
       "the file system is read-only; left as it is"},
      {"full during the backup",
       false,
       {},
       false,
       [&]() -> std::string {
         if (!MountSmallFileSystem("full1", 1 << 20)) return "";
         const std::string file = MakeFileWith("full1/a.gif", big);
         FillUpTo(Files() + "/full1", bigPages - 1);
         return file;
       },
       kFull},
      {"full during the write",
       false,
       {},
       false,
       [&]() -> std::string {
         if (!MountSmallFileSystem("full2", 1 << 20)) return "";
         const std::string file = MakeFileWith("full2/a.gif", big);
         FillUpTo(Files() + "/full2", bigPages);  // room for the backup only
         return file;
       },
       kFull},
      {"full during the write, an older backup",
       false,
       {},
       true,
       [&]() -> std::string {
         if (!MountSmallFileSystem("full4", 1 << 20)) return "";
         MakeFileWith("full4/a.gif.BAK", "an older backup");
         const std::string file = MakeFileWith("full4/a.gif", big);
         FillUpTo(Files() + "/full4", 0);
         return file;
       },
       kFull},
      {"full during the write, no backup",
       false,
       {"--no-backup"},
       false,
       [&]() -> std::string {
         if (!MountSmallFileSystem("full3", 1 << 20)) return "";
         const std::string file = MakeFileWith("full3/a.gif", big);
         FillUpTo(Files() + "/full3", 0);
         return file;
       },
       kFull},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems and to act as a user";
  // The ordinary user runs a copy of the program that it can reach, on files
  // that it can reach.
  const std::string program = StageCli(mRoot);
  HandToNobody();
  const std::string why = WhyOrdinaryUserCannotReach({program, Files()});
  if (!why.empty()) GTEST_SKIP() << "cannot run trimwise-cli as an ordinary user: " << why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string file = c.mPrepare();
    if (file.empty()) {
      std::printf("skipped \"%s\": no mounts here\n", c.mName);
      continue;
    }
    if (c.mAsNobody) HandToNobody();
    std::ofstream(mNext, std::ios::binary | std::ios::trunc) << mGif;
    const std::string before = ReadText(file);
    std::vector<std::string> args = c.mOptions;
    args.push_back("--no-log");
    args.push_back(file);
    args.push_back(mNext);
    const ProgramResult result =
        RunCli(args, mRoot + "/cli", c.mAsNobody ? kOrdinaryUser : uid_t(-1), program);

    EXPECT_EQ(result.mStatus, 2) << result.mErr;
    EXPECT_TRUE(ReadText(file) == before);
    EXPECT_EQ(result.mErr, "trimwise-cli: " + file + ": " + c.mMessage + "\n");
    const std::string folder = fs::path(file).parent_path();
    EXPECT_TRUE(TemporariesIn(folder).empty());
    EXPECT_EQ(fs::exists(file + ".BAK"), c.mOlderBackup);
    if (c.mOlderBackup) {
      EXPECT_EQ(ReadText(file + ".BAK"), "an older backup");
    }
    EXPECT_NE(result.mOut.find(mNext + ": " + std::to_string(mGif.size()) + " -> 43 bytes"),
              std::string::npos)
        << result.mOut;
  }
}

// The disk of the log and the record fills up: the files are still
// optimised, and the user is told once that the log left records out.
TEST_F(FileSystemFailureTest, AFullDiskUnderTheLogIsToldOnce) {
  if (!MountSmallFileSystem("data", 1 << 20)) GTEST_SKIP() << "mounting a small tmpfs needs root";
  setenv("XDG_DATA_HOME", (Files() + "/data").c_str(), 1);
  const std::string first = MakeFileWith("first.gif", mGif);
  ASSERT_EQ(RunCli({"--log", first}, mRoot + "/cli").mStatus, 0);
  FillUpTo(Files() + "/data", 0);
  // More records than the log's last page holds.
  std::vector<std::string> args{"--log"};
  for (int i = 0; i < 60; ++i) args.push_back(MakeFileWith(std::to_string(i) + ".gif", mGif));
  const ProgramResult result = RunCli(args, mRoot + "/cli");
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  const std::string warning = "Unable to write to log file at: " + Files() +
                              "/data/Tanager/TWIZLog.TXT, error No space left on device";
  const size_t at = result.mErr.find(warning);
  EXPECT_NE(at, std::string::npos) << result.mErr;
  EXPECT_EQ(result.mErr.find(warning, at + 1), std::string::npos) << result.mErr;
  for (size_t i = 1; i < args.size(); ++i) EXPECT_EQ(fs::file_size(args[i]), 43u) << args[i];
  // The log holds whole records only: what filled its last page, and no part
  // of another.
  const std::string log = ReadText(Files() + "/data/Tanager/TWIZLog.TXT");
  std::istringstream lines(log);
  int records = 0;
  for (std::string first, second; std::getline(lines, first) && std::getline(lines, second);) {
    EXPECT_TRUE(first.find(" File: \"") != std::string::npos && first.ends_with("\" ")) << first;
    EXPECT_TRUE(second.starts_with("     ") && second.ends_with("%")) << second;
    ++records;
  }
  EXPECT_TRUE(log.ends_with("%\n")) << log;
  EXPECT_GT(records, 1);
  EXPECT_LT(records, 61);
}

TEST_F(FileSystemFailureTest, LinksOwnersAndPermissionBitsAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  // A link in one folder to a file in another: the file is optimised, the
  // link stays a link, and the backup beside the link holds the old bytes.
  fs::create_directory(Files() + "/real");
  const std::string target = MakeFileWith("real/target.gif", mGif);
  const std::string link = Files() + "/link.gif";
  fs::create_symlink(target, link);
  const mode_t modes[] = {0600, 0640, 0604, 0660, 0755, 01644, 02755, 04755};
  std::vector<std::string> files;
  for (mode_t mode : modes) {
    files.push_back(MakeFileWith("mode" + std::to_string(mode) + ".gif", mGif));
    ASSERT_EQ(chown(files.back().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    ASSERT_EQ(chmod(files.back().c_str(), mode), 0);
  }
  std::vector<std::string> args{"--no-log", link};
  args.insert(args.end(), files.begin(), files.end());
  const ProgramResult result = RunCli(args, mRoot + "/cli");
  ASSERT_EQ(result.mStatus, 0) << result.mErr;

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  EXPECT_EQ(fs::file_size(target), 43u);
  EXPECT_EQ(ReadText(link + ".BAK"), mGif);
  EXPECT_FALSE(fs::is_symlink(link + ".BAK"));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    struct stat info;
    ASSERT_EQ(stat(files[i].c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 43);
    EXPECT_EQ(info.st_mode & 07777, modes[i]);
    EXPECT_EQ(info.st_uid, kOrdinaryUser);
    EXPECT_EQ(info.st_gid, kOrdinaryUser);
    // The backup is the owner's too, with every mode bit of the file.
    ASSERT_EQ(stat((files[i] + ".BAK").c_str(), &info), 0);
    EXPECT_EQ(ReadText(files[i] + ".BAK"), mGif);
    EXPECT_EQ(info.st_mode & 07777, modes[i]);
    EXPECT_EQ(info.st_uid, kOrdinaryUser);
    EXPECT_EQ(info.st_gid, kOrdinaryUser);
  }
  EXPECT_TRUE(TemporariesIn(Files()).empty());
  EXPECT_TRUE(TemporariesIn(Files() + "/real").empty());
}

// The driver with the real optimiser: the file in the middle of the queue
// changes in the moment between its queueing and its measurement, or its
// optimisation. A FIFO in its place is never waited for.
TEST_F(FileSystemFailureTest, AFileThatVanishesOrBecomesAFolderAfterQueueingIsLeftSo) {
  enum Left { kNothing, kFolder, kFifo };
  const struct {
    const char* mName;
    std::function<void(const std::string&)> mChange;
    Left mLeft;
    int mPump;  // 2: before the file is measured, 3: before it is optimised
  } cases[] = {
      {"deleted", [](const std::string& inPath) { fs::remove(inPath); }, kNothing, 3},
      {"replaced by a folder",
       [](const std::string& inPath) {
         fs::remove(inPath);
         fs::create_directory(inPath);
       },
       kFolder, 3},
      {"replaced by a FIFO before it is measured",
       [](const std::string& inPath) {
         fs::remove(inPath);
         ASSERT_EQ(mkfifo(inPath.c_str(), 0644), 0);
       },
       kFifo, 2},
      {"replaced by a FIFO before it is optimised",
       [](const std::string& inPath) {
         fs::remove(inPath);
         ASSERT_EQ(mkfifo(inPath.c_str(), 0644), 0);
       },
       kFifo, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string first = MakeFileWith("first.gif", mGif);
    const std::string victim = MakeFileWith("victim.gif", mGif);
    std::ofstream(mNext, std::ios::binary | std::ios::trunc) << mGif;
    RecordingUI ui;
    MizerPrefs prefs;
    prefs.SetOverride(kPrefLog.mName, 0);
    MizerBrain brain(ui, prefs);
    // Each file pumps once before and once after the optimiser: the second
    // pump comes after the first file, the third just before the victim's
    // optimisation.
    ui.mOnPump = [&] {
      if (ui.mPumps == c.mPump) c.mChange(victim);
    };
    for (const std::string& path : {first, victim, mNext}) brain.AddPath(path.c_str());
    brain.Run();

    EXPECT_EQ(fs::file_size(first), 43u);
    EXPECT_EQ(fs::file_size(mNext), 43u);
    EXPECT_EQ(fs::is_directory(victim), c.mLeft == kFolder);
    if (c.mLeft == kFolder) {
      EXPECT_TRUE(fs::is_empty(victim));
    }
    EXPECT_EQ(fs::is_fifo(victim), c.mLeft == kFifo);
    EXPECT_EQ(fs::exists(victim), c.mLeft != kNothing);
    EXPECT_FALSE(fs::exists(victim + ".BAK"));
    EXPECT_TRUE(TemporariesIn(Files()).empty());
    ASSERT_EQ(ui.mResults.size(), 3u);
    EXPECT_NE(ui.mResults[1].mStatus, TwOutcome::kSmaller);
    fs::remove_all(victim);
    for (const std::string& path : {first, mNext}) fs::remove(path + ".BAK");
  }
}

}  // namespace
