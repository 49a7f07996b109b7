// A run over a folder that another user owns reaches nothing beyond it: not
// through a link that user put there, not when he swaps the folder for a link
// while the run works, and not onto the terminal through a file's name. The
// users are real ones, made for the test; the run is root's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mizer_test_env.h"
#include "reliability_support.h"
#include "test_users.h"

namespace fs = std::filesystem;

namespace {

const std::string kRacer = TRIMWISE_BIN_DIR "/folder_racer";

// The other users' folders: the hostile user's, which root's run is given,
// and the victim's, which only the victim can enter.
class ReachTest : public MizerTestEnv {
 protected:
  void SetUp() override {
    MizerTestEnv::SetUp();
    if (!mHostile.Made() || !mVictim.Made()) GTEST_SKIP() << "only root can make test users";
    fs::permissions(mRoot, fs::perms(0755));
    if (!mHostile.Run([&] { return ::access(mRoot.c_str(), X_OK) == 0; })) {
      GTEST_SKIP() << "a test user cannot reach " << mRoot;
    }
    mGif = CommentedGif(300);
    MakeOwned(mRoot + "/hostile", mHostile, 0755);
    MakeOwned(Folder(), mHostile, 0755);
    MakeOwned(mRoot + "/victim", mVictim, 0755);
    MakeOwned(Private(), mVictim, 0700);
    for (const std::string& name : kNames) {
      PutOwned(Folder() + "/" + name, mGif, mHostile, 0644);
      PutOwned(Private() + "/" + name, "the victim's " + name + " " + mGif, mVictim, 0600);
    }
    PutOwned(Secret(), CommentedGif(900), mVictim, 0600);
  }

  std::string Folder() const { return mRoot + "/hostile/d"; }
  std::string Private() const { return mRoot + "/victim/private"; }
  std::string Secret() const { return Private() + "/secret.gif"; }

  static void MakeOwned(const std::string& inFolder, const TestUser& inUser, mode_t inMode) {
    fs::create_directories(inFolder);
    ASSERT_EQ(::chown(inFolder.c_str(), inUser.Uid(), inUser.Gid()), 0);
    ASSERT_EQ(::chmod(inFolder.c_str(), inMode), 0);
  }
  void PutOwned(const std::string& inPath, const std::string& inText, const TestUser& inUser,
                mode_t inMode) {
    MakeFileWith("x", inText);
    fs::rename(Files() + "/x", inPath);
    ASSERT_EQ(::chown(inPath.c_str(), inUser.Uid(), inUser.Gid()), 0);
    ASSERT_EQ(::chmod(inPath.c_str(), inMode), 0);
  }
  // A link made by inUser (root when null).
  static void LinkAs(const TestUser* inUser, const std::string& inTarget,
                     const std::string& inLink) {
    if (inUser == nullptr) {
      fs::create_symlink(inTarget, inLink);
    } else {
      ASSERT_TRUE(inUser->Run([&] { return ::symlink(inTarget.c_str(), inLink.c_str()) == 0; }));
    }
  }
  // Everything in the victim's folder, with owners, hidden entries too.
  std::map<std::string, std::string> VictimsFiles() const {
    std::map<std::string, std::string> files = FolderContents(Private());
    for (auto& [name, text] : files) {
      struct stat info {};
      ::lstat((Private() + "/" + name).c_str(), &info);
      text += " owner " + std::to_string(info.st_uid) + " mode " + std::to_string(info.st_mode);
    }
    return files;
  }
  ProgramResult Cli(std::vector<std::string> inArgs) {
    inArgs.insert(inArgs.begin(), {"/usr/bin/timeout", "-s", "KILL", "60", kTrimwiseCli});
    return RunProgram(inArgs, mRoot + "/cli");
  }

  static inline const std::vector<std::string> kNames = {"a.gif", "b.gif", "c.gif", "d.gif",
                                                         "e.gif", "f.gif", "g.gif", "h.gif"};
  TestUser mHostile{"hostile"};
  TestUser mVictim{"victim"};
  std::string mGif;
};

struct stat StatOf(const std::string& inPath) {
  struct stat info {};
  EXPECT_EQ(::lstat(inPath.c_str(), &info), 0) << inPath;
  return info;
}

// Links inside the folder: one of the hostile user's to the victim's file is
// skipped, his own to his own file and root's own are followed, and a link
// the user names is followed as asked. A followed link's backup stays beside
// it with the file's owner and modes.
TEST_F(ReachTest, ALinkIsFollowedOnlyForItsOwnerOrTheRunningUser) {
  MakeOwned(mRoot + "/hostile/elsewhere", mHostile, 0755);
  const std::string own = mRoot + "/hostile/elsewhere/own.gif";
  PutOwned(own, mGif, mHostile, 0640);
  for (const std::string& name : kNames) fs::remove(Folder() + "/" + name);
  LinkAs(&mHostile, Secret(), Folder() + "/stolen.gif");
  LinkAs(&mHostile, own, Folder() + "/mine.gif");
  const std::map<std::string, std::string> before = VictimsFiles();

  for (const char* backups : {"--backup", "--no-backup"}) {
    SCOPED_TRACE(backups);
    const ProgramResult run = Cli({"--verbose", "--no-log", "--force", backups, Folder()});
    EXPECT_NE(run.mErr.find(Folder() + "/stolen.gif: skipped: a link owned by another user than "
                                       "the file it names is not followed"),
              std::string::npos)
        << run.mErr;
    EXPECT_EQ(VictimsFiles(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder() + "/stolen.gif.BAK")));
  }
  // The hostile user's link to his own file: followed, the backup his.
  EXPECT_LT(fs::file_size(own), mGif.size());
  const struct stat backup = StatOf(Folder() + "/mine.gif.BAK");
  EXPECT_EQ(backup.st_uid, mHostile.Uid());
  EXPECT_EQ(backup.st_mode & 07777, 0640u);
  EXPECT_TRUE(fs::is_symlink(Folder() + "/mine.gif"));

  // A link of the running user's, and a link the user names: followed; the
  // backup beside the link is the victim's own, unreadable to the hostile user.
  LinkAs(nullptr, Secret(), Folder() + "/roots.gif");
  const ProgramResult mine = Cli({"--no-log", "--backup", Folder()});
  EXPECT_LT(fs::file_size(Secret()), size_t(CommentedGif(900).size()));
  EXPECT_EQ(FileText(Folder() + "/roots.gif.BAK"), CommentedGif(900)) << mine.mErr;
  const struct stat rootsBackup = StatOf(Folder() + "/roots.gif.BAK");
  EXPECT_EQ(rootsBackup.st_uid, mVictim.Uid());
  EXPECT_EQ(rootsBackup.st_mode & 07777, 0600u);
  EXPECT_FALSE(
      mHostile.Run([&] { return ::access((Folder() + "/roots.gif.BAK").c_str(), R_OK) == 0; }));
  PutOwned(Secret(), CommentedGif(900), mVictim, 0600);
  const ProgramResult named = Cli({"--no-log", "--no-backup", Folder() + "/stolen.gif"});
  EXPECT_EQ(named.mStatus, 0) << named.mErr;
  EXPECT_LT(fs::file_size(Secret()), size_t(CommentedGif(900).size()));
}

// Processes that keep the machine's cores busy while they live.
class BusyLoops {
 public:
  explicit BusyLoops(int inCount) {
    for (int i = 0; i < inCount; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (::nice(10) == -1) ::_exit(1);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (child > 0) mChildren.push_back(child);
    }
  }
  ~BusyLoops() {
    for (const pid_t child : mChildren) ::kill(child, SIGKILL);
    for (const pid_t child : mChildren) ::waitpid(child, nullptr, 0);
  }

 private:
  std::vector<pid_t> mChildren;
};

// The hostile user swaps his folder with a link to the victim's while root's
// run works in it, blindly as fast as he can, or at each file the run opens:
// the folder named, or a folder that a walk of --recursive comes to, with
// links followed or not. Whatever the timing, nothing in the victim's folder
// is written, created or replaced: the run works in the folder it opened.
TEST_F(ReachTest, AFolderSwappedForALinkMidRunRedirectsNothing) {
  const std::string swap = mRoot + "/hostile/d.swap";
  LinkAs(&mHostile, Private(), swap);
  const std::string stop = mRoot + "/hostile/stop";
  const std::map<std::string, std::string> before = VictimsFiles();
  const BusyLoops load(15);
  const struct {
    std::vector<std::string> mArgs;
    int mRounds;
  } runs[] = {
      {{Folder()}, 100},
      {{"-r", mRoot + "/hostile"}, 30},
      {{"-r", "--follow", mRoot + "/hostile"}, 30},
  };
  for (const auto& named : runs)
    for (const char* mode : {"exchange", "watch"}) {
      int reached = 0;
      const int kRounds = named.mRounds;
      for (int round = 0; round < kRounds; ++round) {
        for (const std::string& name : kNames) {
          PutOwned(Folder() + "/" + name, mGif, mHostile, 0644);
          fs::remove(Folder() + "/" + name + ".BAK");
        }
        fs::remove(stop);
        // The racer says it is ready before the run starts.
        const StartedProgram racer =
            StartProgram({kRacer, mode, Folder(), swap, stop}, mRoot + "/racer", uid_t(-1), [&] {
              if (!mHostile.Become()) ::_exit(3);
            });
        for (int look = 0; look < 1000 && FileText(racer.mOut).empty(); ++look) ::usleep(2000);
        ASSERT_EQ(FileText(racer.mOut), "ready\n") << FileText(racer.mErr);
        std::vector<std::string> args = {"--no-log", "--force", "--overwrite-backups"};
        args.insert(args.end(), named.mArgs.begin(), named.mArgs.end());
        const ProgramResult run = Cli(args);
        ASSERT_TRUE(mHostile.Run([&] { return ::close(::creat(stop.c_str(), 0644)) == 0; }));
        EXPECT_EQ(FinishProgram(racer).mStatus, 0);
        // The racer leaves its names as they were.
        ASSERT_TRUE(fs::is_symlink(swap));
        ASSERT_FALSE(fs::is_symlink(Folder()));
        if (VictimsFiles() != before) ++reached;
      }
      // The options before the folder: how it was named.
      std::string how = "named";
      for (size_t i = 0; i + 1 < named.mArgs.size(); ++i) how += " " + named.mArgs[i];
      std::printf("%s racer, %s: %d rounds, %d reached the victim's folder\n", mode, how.c_str(),
                  kRounds, reached);
      EXPECT_EQ(reached, 0) << mode << " " << how;
      EXPECT_EQ(VictimsFiles(), before);
    }
}

using EscapeTest = MizerTestEnv;

// A file's name reaches the terminal with its control characters shown, not
// acted on: it cannot clear the screen, set the title or forge a line.
TEST_F(EscapeTest, NamesReachStandardErrorEscaped) {
  const std::string name =
      "a\x1b[2J\x1b[1;1Hfake.gif: 1 -> 0 bytes, 100.0% saved\x1b]0;owned\a\n"
      "\xc2\x85.gif";
  MakeFileWith(name, "not a gif at all");
  const ProgramResult run = RunCli({"--no-log", Files()}, mRoot + "/cli");
  EXPECT_EQ(run.mStatus, 2);
  EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\x1b'), 0) << run.mErr;
  EXPECT_EQ(run.mErr.find("\xc2\x85"), std::string::npos);
  EXPECT_NE(run.mErr.find("a\\x1b[2J\\x1b[1;1Hfake.gif: 1 -> 0 bytes, 100.0% saved\\x1b]0;owned"
                          "\\x07\\x0a\\xc2\\x85.gif: not a readable GIF"),
            std::string::npos)
      << run.mErr;
  EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
}

}  // namespace
