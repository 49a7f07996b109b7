// The per-file lock and the temporaries' locks against real second processes.
#include "pffilelock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "pffolder.h"
#include "pfreplace.h"
#include "pftemporary.h"
#include "place_of.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A second process that holds the lock of a file until told to let go.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& inPath) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) ADD_FAILURE() << "pipe";
    mPid = ::fork();
    if (mPid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      PfFileLock lock;
      const char status = lock.Lock(PlaceOf(inPath), 0) == 0 ? 'y' : 'n';
      if (::write(ready[1], &status, 1) != 1) ::_exit(1);
      char any;
      if (::read(release[0], &any, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    mRelease = release[1];
    char status = 'n';
    EXPECT_EQ(::read(ready[0], &status, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(status, 'y') << "the other process could not lock " << inPath;
  }
  ~OtherHolder() { LetGo(); }
  void LetGo() {
    if (mPid <= 0) return;
    ::close(mRelease);
    ::waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

 private:
  pid_t mPid = -1;
  int mRelease = -1;
};

class PfFileLockTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(mPath, {'o', 'l', 'd'}); }
  TempDir mDir;
  const std::string mPath = mDir.File("a.gif");
};

TEST_F(PfFileLockTest, ASecondHolderWaitsThenGivesUpOrGetsIt) {
  OtherHolder other(mPath);
  {
    PfFileLock lock;
    EXPECT_EQ(lock.Lock(PlaceOf(mPath), 50), EWOULDBLOCK);
  }
  // Links lead to the same file and the same lock.
  fs::create_symlink(mPath, mDir.File("link.gif"));
  PfFileLock lock;
  const PfPlace linked = FileAt(mDir.File("link.gif"));
  std::future<int> waited =
      std::async(std::launch::async, [&] { return lock.Lock(linked, 10000); });
  other.LetGo();
  EXPECT_EQ(waited.get(), 0);
  PfIdentity identity;
  ASSERT_EQ(PfIdentifyFile(mPath.c_str(), &identity), 0);
  EXPECT_EQ(lock.Identity(), identity);
}

TEST_F(PfFileLockTest, AFileReplacedWhileWaitingIsLockedAfresh) {
  OtherHolder other(mPath);
  PfFileLock lock;
  const PfPlace place = PlaceOf(mPath);
  std::future<int> waited = std::async(std::launch::async, [&] { return lock.Lock(place, 10000); });
  WriteFileBytes(mDir.File("new.gif"), {'n', 'e', 'w', '!'});
  fs::rename(mDir.File("new.gif"), mPath);
  other.LetGo();
  ASSERT_EQ(waited.get(), 0);
  PfIdentity identity;
  ASSERT_EQ(PfIdentifyFile(mPath.c_str(), &identity), 0);
  EXPECT_EQ(lock.Identity(), identity);
  EXPECT_EQ(lock.Identity().mSize, 4u);
}

TEST_F(PfFileLockTest, WhatCannotBeLockedSaysWhy) {
  ASSERT_EQ(::mkfifo(mDir.File("pipe.gif").c_str(), 0644), 0);
  const struct {
    const char* mName;
    int mError;
  } cases[] = {{"missing.gif", ENOENT}, {"pipe.gif", EINVAL}, {".", EINVAL}, {"link.gif", EINVAL}};
  fs::create_symlink(mPath, mDir.File("link.gif"));
  for (const auto& c : cases) {
    PfFileLock lock;
    EXPECT_EQ(lock.Lock(PfBeside(PlaceOf(mPath), c.mName), 0), c.mError) << c.mName;
  }
}

// A sweeper process removes every unlocked temporary it sees, as fast as it
// can, while this process replaces one file again and again: no temporary of
// a working writer is ever removed, and a stale one goes.
TEST_F(PfFileLockTest, ASweepNeverRemovesTheTemporaryOfAWorkingWriter) {
  const std::string stale = mDir.File(PfTemporaryPrefix("other.gif") + "STALE1");
  WriteFileBytes(stale, {'s'});
  const std::string running = mDir.File("running");
  WriteFileBytes(running, {});
  const pid_t sweeper = ::fork();
  if (sweeper == 0) {
    while (::access(running.c_str(), F_OK) == 0) {
      std::vector<PfFolderEntry> entries;
      const PfPlace place = PlaceOf(mPath);
      PfListFolder(*place.mFolder, &entries);
      for (const PfFolderEntry& entry : entries) {
        if (entry.mName.find(kPfTemporaryMark) != std::string::npos) {
          PfRemoveIfStale(PfBeside(place, entry.mName));
        }
      }
    }
    ::_exit(0);
  }
  int lost = 0;
  constexpr int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = "round " + std::to_string(round);
    const PfReplaceResult result = PfReplaceFile(PlaceOf(mPath), text.data(), text.size(), {});
    if (result.mStatus != PfReplaceResult::kReplaced) ++lost;
  }
  fs::remove(running);
  ::waitpid(sweeper, nullptr, 0);
  EXPECT_EQ(lost, 0) << "of " << kRounds << " replacements";
  std::ifstream in(mPath);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "round " + std::to_string(kRounds - 1));
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& entry : fs::directory_iterator(mDir.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(kPfTemporaryMark), std::string::npos)
        << entry.path();
  }
}

}  // namespace
