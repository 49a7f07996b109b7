/*
 * Checks the helpers that decide which files are optimised and that write the backup of a file
 * before it changes. The name and size tests run tables of cases through one function each. The
 * backup tests share a fixture that makes one GIF and passes its current bytes to MakeBackup along
 * with the settings, because the caller supplies the content while the path supplies owner and
 * mode. Failures come back as LmErrorCode exceptions, and the failure tests also look for a
 * partial backup or a dot-named leftover in the folder.
 */
#include "mizerfiles.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lmerrorcode.h"
#include "mizer_test_env.h"
#include "mizerprefs.h"
#include "place_of.h"
#include "tw_file.h"

namespace {

using FilesTest = MizerTestEnv;

// Entries of a folder whose names start with a dot: temporary files of an
// interrupted or failed write would show here.
std::vector<std::string> HiddenEntries(const std::string& inFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(inFolder)) {
    const std::string name = entry.path().filename();
    // directory_iterator already skips "." and "..", so a match here is a real entry.
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// Turns a thrown LmErrorCode into its number, and a normal return into km_NoErr. Other exception
// types pass through and fail the test.
int32_t CodeOf(const std::function<void()>& inCall) {
  try {
    inCall();
  } catch (const LmErrorCode& error) {
    return error.GetCode();
  }
  return km_NoErr;
}

// The mask drops the file type but keeps setuid, setgid and sticky beside the nine permission
// bits: 0100644 gives 0644, 0104755 gives 04755.
mode_t ModeOf(const std::string& inPath) {
  struct stat info;
  EXPECT_EQ(stat(inPath.c_str(), &info), 0) << inPath;
  return info.st_mode & 07777;
}

// A tmpfs of 64 KiB mounted for one test, to see what a full disk does.
class TinyDisk {
 public:
  explicit TinyDisk(const std::string& inFolder) : mFolder(inFolder) {
    std::filesystem::create_directories(mFolder);
    // The folder must exist before the mount. A refusal is only recorded, so the test can skip
    // itself, with errno still telling why.
    mMounted = mount("tmpfs", mFolder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  // The disk is a local of the test body, so it is unmounted before the fixture's TearDown runs.
  ~TinyDisk() {
    if (mMounted) umount(mFolder.c_str());
  }
  bool IsMounted() const { return mMounted; }

 private:
  std::string mFolder;
  bool mMounted;
};

TEST_F(FilesTest, GetFileSizeIsZeroForWhatCannotBeOptimised) {
  MakeFile("five.gif", 5);
  MakeFile("empty.gif", 0);
  std::filesystem::create_directory(Files() + "/folder.gif");
  // A FIFO has no writer here: measuring it must not wait for one.
  ASSERT_EQ(mkfifo((Files() + "/pipe.gif").c_str(), 0644), 0);
  // Zero stands both for an empty file and for one that cannot be measured, so a caller cannot
  // tell the two apart by size.
  const struct {
    const char* mName;
    uint32_t mSize;
  } cases[] = {
      {"five.gif", 5}, {"empty.gif", 0}, {"missing.gif", 0}, {"folder.gif", 0}, {"pipe.gif", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileSize(PlaceOf(Files() + "/" + c.mName)), c.mSize) << c.mName;
  }
}

// No dot is required and the text may equal the suffix. An empty suffix matches nothing, unlike in
// a plain ends-with test.
TEST(EndsWithNoCase, ComparesTheEndRegardlessOfCase) {
  const struct {
    const char* mText;
    const char* mSuffix;
    bool mResult;
  } cases[] = {
      {"photo.Gif", "GIF", true},   {"photo.gif", "GIF", true},  {"bannerGIF", "GIF", true},
      {"GIF", "GIF", true},         {"a.gIf", "gif", true},      {"x.gif.bak", "BAK", true},
      {"photo.gift", "GIF", false}, {"photo.jpg", "GIF", false}, {"IF", "GIF", false},
      {"", "GIF", false},           {"photo.gif", "", false},    {"photo.gi", "GIF", false},
      {"photo.hif", "GIF", false},  {"photo.g1f", "GIF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndsWithNoCase(c.mText, c.mSuffix), c.mResult) << c.mText << " / " << c.mSuffix;
  }
}

// A temporary has a leading dot in its last path component and six characters after ".trimwise-".
// So "xyzGIF" marks one, while "1gif", with four, or a name without the leading dot leaves an
// ordinary GIF.
TEST(IsGIFName, TakesGIFNamesThatAreNoBackupsNorTemporaries) {
  const struct {
    const char* mPath;
    bool mBackup;
    bool mGIF;
  } cases[] = {
      {"pics/photo.gif", false, true},
      {"PHOTO.GIF", false, true},
      {"bannergif", false, true},
      {"photo.gif.BAK", true, false},
      {"photo.gif.bak", true, false},
      {"photo.gifBAK", true, false},
      {"notes.bak", true, false},
      {"photo.png", false, false},
      {"photo.gif.png", false, false},
      {"", false, false},
      // A temporary's random end can spell "gif"; a name like one is still a GIF.
      {"pics/.a.gif.trimwise-xyzGIF", false, false},
      {".a.gif.BAK.trimwise-abcgif", false, false},
      {"pics/.a.gif.trimwise-1gif", false, true},
      {"a.gif.trimwise-xyzgif", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBackupName(c.mPath), c.mBackup) << c.mPath;
    EXPECT_EQ(IsGIFName(c.mPath), c.mGIF) << c.mPath;
  }
}

TEST_F(FilesTest, OpensAsFileOnlyForReadableRegularFiles) {
  MakeFile("a.gif", 3);
  std::filesystem::create_directory(Files() + "/pics");
  // The owner may read this FIFO, so a refusal comes from its type and not from its permissions.
  ASSERT_EQ(mkfifo((Files() + "/pipe.gif").c_str(), 0600), 0);
  EXPECT_TRUE(OpensAsFile((Files() + "/a.gif").c_str()));
  for (const char* name : {"pics", "pipe.gif", "missing.gif"}) {
    EXPECT_FALSE(OpensAsFile((Files() + "/" + name).c_str())) << name;
  }
}

class BackupTest : public MizerTestEnv {
 protected:
  // The base SetUp goes first, since the GIF is made inside the environment it prepares.
  void SetUp() override {
    MizerTestEnv::SetUp();
    mGif = MakeFileWith("x.gif", "current bytes");
    mBackup = mGif + ".BAK";
  }
  // The settings as stored now, with the given overrides.
  static MizerPrefs Prefs() { return MizerPrefs(); }
  // The backup of inPath as the optimiser asks for it, with the file's bytes
  // as they are now; true when it was written.
  static bool Backup(const std::string& inPath, const MizerPrefs& inPrefs) {
    const std::string bytes = ReadText(inPath);
    return MakeBackup(TwFileOf(inPath), reinterpret_cast<const uint8_t*>(bytes.data()),
                      uint32_t(bytes.size()), inPrefs)
        .mMade;
  }

  std::string mGif;
  std::string mBackup;
};

TEST_F(BackupTest, DefaultsBackUpAndKeepAnOlderBackup) {
  Backup(mGif, Prefs());
  EXPECT_EQ(ReadText(mBackup), "current bytes");
  // The temporary stream closes at the end of the statement, so the new bytes are on disk before
  // Backup reads them.
  std::ofstream(mGif) << "newer bytes";
  Backup(mGif, Prefs());
  EXPECT_EQ(ReadText(mBackup), "current bytes");
}

TEST_F(BackupTest, FollowsTheStoredSettings) {
  // An absent backup setting counts as on and an absent overwrite setting as off. With backups
  // off, overwrite has no effect: {0, 1, true} keeps "first backup".
  const struct {
    int64_t mBackupSetting;  // -1: absent
    int64_t mOverwriteSetting;
    bool mHadBackup;
    const char* mBackupAfter;  // null: no backup file
  } cases[] = {
      {-1, -1, false, "current bytes"}, {1, 0, false, "current bytes"},
      {1, -1, true, "first backup"},    {1, 0, true, "first backup"},
      {1, 1, true, "current bytes"},    {-1, 1, true, "current bytes"},
      {0, 1, true, "first backup"},     {0, -1, false, nullptr},
  };
  for (const auto& c : cases) {
    // Values stored by the previous row must go, or -1 would not mean absent.
    std::filesystem::remove_all(mRoot + "/config");
    std::filesystem::remove_all(mRoot + "/etc");
    std::filesystem::remove(mBackup);
    // A negative setting is skipped, as the cast would store -1 as 4294967295.
    if (c.mBackupSetting >= 0) Store(kPrefBackup, static_cast<uint32_t>(c.mBackupSetting));
    if (c.mOverwriteSetting >= 0) {
      Store(kPrefOverwriteBackup, static_cast<uint32_t>(c.mOverwriteSetting));
    }
    if (c.mHadBackup) std::ofstream(mBackup) << "first backup";
    Backup(mGif, Prefs());
    const std::string what = "BACKUP " + std::to_string(c.mBackupSetting) + " OBACK " +
                             std::to_string(c.mOverwriteSetting);
    if (c.mBackupAfter == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(mBackup)) << what;
    } else {
      EXPECT_EQ(ReadText(mBackup), c.mBackupAfter) << what;
    }
  }
}

TEST_F(BackupTest, OverridesWinOverTheStore) {
  Store(kPrefBackup, 1);
  MizerPrefs prefs;
  prefs.SetOverride(kPrefBackup.mName, 0);
  Backup(mGif, prefs);
  EXPECT_FALSE(std::filesystem::exists(mBackup));
  // The override lives in the prefs object alone; the stored value stays 1.
  EXPECT_EQ(Stored(kPrefBackup), 1);

  std::ofstream(mBackup) << "first backup";
  prefs.SetOverride(kPrefBackup.mName, 1);
  prefs.SetOverride("oback", 1);  // names match regardless of case, as in the store
  Backup(mGif, prefs);
  EXPECT_EQ(ReadText(mBackup), "current bytes");
  EXPECT_EQ(Stored(kPrefOverwriteBackup), -1);
}

TEST_F(BackupTest, WithBackupsOffNothingIsTouched) {
  Store(kPrefBackup, 0);
  const std::string missing = Files() + "/missing.gif";
  // Starts true, so that the false expected below can come only from MakeBackup's result.
  bool written = true;
  EXPECT_EQ(
      CodeOf([&] {
        written =
            MakeBackup(TwFileOf(missing), reinterpret_cast<const uint8_t*>("x"), 1, Prefs()).mMade;
      }),
      km_NoErr);
  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(missing + ".BAK"));
}

// The backup takes the file's owner and mode bits, so a file that vanished
// cannot be backed up: the error is the one an open of the file gives.
TEST_F(BackupTest, AFileThatVanishedRaisesTheErrorOfItsOpen) {
  const std::string missing = Files() + "/missing.gif";
  EXPECT_EQ(CodeOf([&] {
              MakeBackup(TwFileOf(missing), reinterpret_cast<const uint8_t*>("x"), 1, Prefs());
            }),
            km_FileNotFoundErr);
  EXPECT_FALSE(std::filesystem::exists(missing + ".BAK"));
  EXPECT_TRUE(HiddenEntries(Files()).empty());
}

TEST_F(BackupTest, TheBackupKeepsThePermissionBits) {
  for (const mode_t mode : {0600u, 0644u, 04755u, 02750u, 01644u}) {
    // By default an older backup is kept, so without this the second mode would be compared with
    // the first round's file.
    std::filesystem::remove(mBackup);
    ASSERT_EQ(chmod(mGif.c_str(), mode), 0);
    Backup(mGif, Prefs());
    EXPECT_EQ(ModeOf(mBackup), mode);
  }
}

TEST_F(BackupTest, AFullDiskLeavesNoPartialBackup) {
  const std::string disk = mRoot + "/disk";
  TinyDisk tiny(disk);
  if (!tiny.IsMounted()) GTEST_SKIP() << "mounting a small tmpfs needs root: " << strerror(errno);
  const std::string gif = disk + "/big.gif";
  // The first 40 KiB fit and leave at most 24 KiB of the 64, so the backup runs out of space.
  const std::string bytes(40 * 1024, 'g');
  std::ofstream(gif, std::ios::binary) << bytes;
  try {
    Backup(gif, Prefs());
    // Reached when nothing was thrown, even if Backup returned false: a full disk must raise an
    // error.
    FAIL() << "two 40 KiB files do not fit on a 64 KiB disk";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_DiskFullErr);
    EXPECT_EQ(error.GetSubCode(), ENOSPC);
  }
  EXPECT_FALSE(std::filesystem::exists(gif + ".BAK"));
  EXPECT_TRUE(HiddenEntries(disk).empty());
  EXPECT_EQ(ReadText(gif), bytes);
}

TEST_F(BackupTest, ThreadsBackUpTheirOwnFilesAtOnce) {
  constexpr int kThreads = 8;
  const MizerPrefs prefs;
  std::vector<std::string> paths;
  for (int i = 0; i < kThreads; ++i) {
    // Each file has its own size, 1000 to 1007 bytes, so a backup holding another thread's content
    // shows in the check below.
    paths.push_back(MakeFile(std::to_string(i) + ".gif", 1000 + i));
  }
  std::vector<std::thread> threads;
  for (const std::string& path : paths) {
    threads.emplace_back([&prefs, path] {
      // The first round creates the backup; with the default settings the other 19 find it there
      // and keep it.
      for (int round = 0; round < 20; ++round) Backup(path, prefs);
    });
  }
  // The threads use prefs by reference, so they must end before it goes out of scope and before
  // the results are read.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(GetFileSize(PlaceOf(paths[i] + ".BAK")), 1000u + i);
  }
  EXPECT_TRUE(HiddenEntries(Files()).empty());
}

}  // namespace
