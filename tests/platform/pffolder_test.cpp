// Reading files and their identities, listing folders, the user's folders and
// opening a file in the user's program, on real files and processes.
#include "pffolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "pfidentity.h"
#include "pfopen.h"
#include "pfreadfile.h"
#include "pfuserfolders.h"
#include "place_of.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

class PfFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(mDir.File("a.gif"), {'G', 'I', 'F', 0, 0xff});
    WriteFileBytes(mDir.File("empty.gif"), {});
    fs::create_directory(mDir.File("folder"));
    ASSERT_EQ(::mkfifo(mDir.File("pipe.gif").c_str(), 0644), 0);
    fs::create_symlink(mDir.File("a.gif"), mDir.File("link.gif"));
    fs::create_symlink(mDir.File("folder"), mDir.File("folderlink"));
    fs::create_symlink(mDir.File("gone.gif"), mDir.File("dangling.gif"));
  }
  TempDir mDir;
};

TEST_F(PfFilesTest, ReadsRegularFilesAndNeverWaitsForAFifo) {
  std::vector<uint8_t> bytes;
  PfIdentity identity;
  ASSERT_EQ(PfReadFile(mDir.File("link.gif").c_str(), &bytes, &identity), 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'G', 'I', 'F', 0, 0xff}));
  EXPECT_EQ(identity.mSize, 5u);
  PfIdentity direct;
  ASSERT_EQ(PfIdentifyFile(mDir.File("a.gif").c_str(), &direct), 0);
  EXPECT_EQ(identity, direct);
  ASSERT_EQ(PfReadFile(mDir.File("empty.gif").c_str(), &bytes, &identity), 0);
  EXPECT_TRUE(bytes.empty());
  const struct {
    const char* mName;
    int mError;
  } failures[] = {
      {"missing.gif", ENOENT}, {"folder", EINVAL}, {"pipe.gif", EINVAL}, {"dangling.gif", ENOENT}};
  for (const auto& c : failures) {
    bytes = {1, 2};
    EXPECT_EQ(PfReadFile(mDir.File(c.mName).c_str(), &bytes, &identity), c.mError) << c.mName;
    EXPECT_TRUE(bytes.empty()) << c.mName;
    EXPECT_EQ(PfIdentifyFile(mDir.File(c.mName).c_str(), &identity), c.mError) << c.mName;
  }
}

TEST_F(PfFilesTest, AnIdentityShowsEveryWriteAndEveryReplacement) {
  const std::string path = mDir.File("a.gif");
  PfIdentity before;
  ASSERT_EQ(PfIdentifyFile(path.c_str(), &before), 0);
  PfIdentity again;
  ASSERT_EQ(PfIdentifyFile(path.c_str(), &again), 0);
  EXPECT_EQ(before, again);
  // The same bytes written again, in place: same file, changed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFileBytes(path, {'G', 'I', 'F', 0, 0xff});
  PfIdentity rewritten;
  ASSERT_EQ(PfIdentifyFile(path.c_str(), &rewritten), 0);
  EXPECT_TRUE(rewritten.IsSameFile(before));
  EXPECT_FALSE(rewritten == before);
  // A copy renamed over it: another file.
  fs::copy_file(path, mDir.File("copy.gif"));
  fs::rename(mDir.File("copy.gif"), path);
  PfIdentity replaced;
  ASSERT_EQ(PfIdentifyFile(path.c_str(), &replaced), 0);
  EXPECT_FALSE(replaced.IsSameFile(before));
}

TEST_F(PfFilesTest, ListsOneLevelWithWhatEachEntryNames) {
  fs::create_directory(mDir.File("folder/inner"));
  std::vector<PfFolderEntry> entries;
  ASSERT_EQ(PfListFolder(*FolderAt(mDir.Path()), &entries), 0);
  std::map<std::string, PfFolderEntry::Kind> kinds;
  std::set<std::string> links;
  for (const PfFolderEntry& entry : entries) {
    kinds[entry.mName] = entry.mKind;
    if (entry.mLink) links.insert(entry.mName);
  }
  const std::map<std::string, PfFolderEntry::Kind> expected = {
      {"a.gif", PfFolderEntry::kFile},          {"empty.gif", PfFolderEntry::kFile},
      {"folder", PfFolderEntry::kFolder},       {"pipe.gif", PfFolderEntry::kOther},
      {"link.gif", PfFolderEntry::kFile},       {"folderlink", PfFolderEntry::kFolder},
      {"dangling.gif", PfFolderEntry::kMissing}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(links, (std::set<std::string>{"link.gif", "folderlink", "dangling.gif"}));
  for (const auto& [name, kind] : expected) {
    EXPECT_EQ(PfKindOf(mDir.File(name).c_str()), kind) << name;
    EXPECT_TRUE(PfNameIsTaken(PlaceOf(mDir.File(name)))) << name;
  }
  EXPECT_EQ(PfKindOf(mDir.File("missing").c_str()), PfFolderEntry::kMissing);
  EXPECT_FALSE(PfNameIsTaken(PlaceOf(mDir.File("missing"))));
  PfFolderRef folder;
  EXPECT_EQ(PfOpenFolder(mDir.File("missing").c_str(), &folder), ENOENT);
  EXPECT_EQ(PfOpenFolder(mDir.File("a.gif").c_str(), &folder), ENOTDIR);
}

TEST_F(PfFilesTest, SubfoldersAreOpenedInTheirParentLinksOnlyWhereAsked) {
  fs::create_directory(mDir.File("folder/inner"));
  WriteFileBytes(mDir.File("folder/inner/b.gif"), {'G'});
  const PfFolderRef parent = FolderAt(mDir.Path());
  const struct {
    const char* mName;
    std::optional<PfLinks> mLinks;
    PfSubfolder::Kind mKind;
    int mError;
  } cases[] = {
      {"folder", std::nullopt, PfSubfolder::kOpened, 0},
      {"folderlink", std::nullopt, PfSubfolder::kLink, 0},
      {"folderlink", PfLinks::kFollow, PfSubfolder::kOpened, 0},
      {"folderlink", PfLinks::kFollowTrusted, PfSubfolder::kOpened, 0},
      {"a.gif", std::nullopt, PfSubfolder::kFailed, ENOTDIR},
      {"link.gif", PfLinks::kFollow, PfSubfolder::kFailed, ENOTDIR},
      {"dangling.gif", PfLinks::kFollow, PfSubfolder::kFailed, ENOENT},
      {"missing", std::nullopt, PfSubfolder::kFailed, ENOENT},
  };
  PfIdentity folder;
  ASSERT_EQ(PfIdentifyFolder(*FolderAt(mDir.File("folder")), &folder), 0);
  for (const auto& c : cases) {
    const PfSubfolder opened = PfOpenSubfolder(parent, c.mName, c.mLinks);
    EXPECT_EQ(opened.mKind, c.mKind) << c.mName;
    EXPECT_EQ(opened.mError, c.mError) << c.mName;
    if (opened.mKind != PfSubfolder::kOpened) {
      EXPECT_FALSE(opened.mFolder) << c.mName;
      continue;
    }
    // The folder itself, whichever way it was reached, named below its parent.
    PfIdentity identity;
    ASSERT_EQ(PfIdentifyFolder(*opened.mFolder, &identity), 0);
    EXPECT_TRUE(identity.IsSameFile(folder)) << c.mName;
    EXPECT_EQ(PfFolderPath(*opened.mFolder), mDir.File(c.mName));
    const PfSubfolder inner = PfOpenSubfolder(opened.mFolder, "inner");
    ASSERT_EQ(inner.mKind, PfSubfolder::kOpened) << c.mName;
    EXPECT_EQ(PfFolderPath(*inner.mFolder), mDir.File(c.mName) + "/inner");
    PfIdentity file;
    EXPECT_EQ(PfIdentifyFile({inner.mFolder, "b.gif"}, &file), 0) << c.mName;
  }
  PfIdentity top;
  ASSERT_EQ(PfIdentifyFolder(*parent, &top), 0);
  EXPECT_FALSE(top.IsSameFile(folder));

  // An opened folder stays the one opened when its name is swapped for a
  // link to another folder; the name is then a link, not followed.
  const PfSubfolder held = PfOpenSubfolder(parent, "folder");
  ASSERT_EQ(held.mKind, PfSubfolder::kOpened);
  fs::create_directory(mDir.File("elsewhere"));
  fs::rename(mDir.File("folder"), mDir.File("moved"));
  fs::create_symlink(mDir.File("elsewhere"), mDir.File("folder"));
  PfIdentity still;
  ASSERT_EQ(PfIdentifyFolder(*held.mFolder, &still), 0);
  EXPECT_TRUE(still.IsSameFile(folder));
  EXPECT_EQ(PfOpenSubfolder(parent, "folder").mKind, PfSubfolder::kLink);
}

TEST_F(PfFilesTest, ALinkToAFolderIsTrustedForItsOwnerOrTheRunningUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving links and folders to another user needs root";
  constexpr uid_t kOther = 65534;
  fs::create_directory(mDir.File("theirs"));
  ASSERT_EQ(::chown(mDir.File("theirs").c_str(), kOther, kOther), 0);
  const struct {
    const char* mLink;
    const char* mTarget;
    uid_t mLinkOwner;
    PfSubfolder::Kind mKind;
  } cases[] = {
      {"mine-to-theirs", "theirs", 0, PfSubfolder::kOpened},
      {"theirs-to-theirs", "theirs", kOther, PfSubfolder::kOpened},
      {"theirs-to-mine", "folder", kOther, PfSubfolder::kUntrusted},
  };
  const PfFolderRef parent = FolderAt(mDir.Path());
  for (const auto& c : cases) {
    fs::create_symlink(mDir.File(c.mTarget), mDir.File(c.mLink));
    ASSERT_EQ(::lchown(mDir.File(c.mLink).c_str(), c.mLinkOwner, c.mLinkOwner), 0);
    EXPECT_EQ(PfOpenSubfolder(parent, c.mLink, PfLinks::kFollowTrusted).mKind, c.mKind) << c.mLink;
    EXPECT_EQ(PfOpenSubfolder(parent, c.mLink, PfLinks::kFollow).mKind, PfSubfolder::kOpened)
        << c.mLink;
  }
}

TEST_F(PfFilesTest, SubfoldersAreMadeWhereMissingAndNeverThroughALink) {
  const PfFolderRef parent = FolderAt(mDir.Path());
  const PfSubfolder made = PfMakeSubfolder(parent, "new");
  ASSERT_EQ(made.mKind, PfSubfolder::kOpened);
  EXPECT_TRUE(fs::is_directory(mDir.File("new")));
  WriteFileBytes(mDir.File("new/kept"), {'k'});
  EXPECT_EQ(PfMakeSubfolder(parent, "new").mKind, PfSubfolder::kOpened);
  EXPECT_TRUE(fs::exists(mDir.File("new/kept")));
  EXPECT_EQ(PfMakeSubfolder(parent, "folderlink").mKind, PfSubfolder::kLink);
  EXPECT_EQ(PfMakeSubfolder(parent, "a.gif").mError, ENOTDIR);
  EXPECT_EQ(PfMakeSubfolder(made.mFolder, "missing/deeper").mError, ENOENT);
}

// Sets environment variables for one test and puts them back afterwards.
class Environment {
 public:
  void Set(const char* inName, const char* inValue) {
    const char* old = std::getenv(inName);
    mSaved.emplace_back(inName, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (inValue != nullptr) {
      ::setenv(inName, inValue, 1);
    } else {
      ::unsetenv(inName);
    }
  }
  ~Environment() {
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST(PfUserFolders, FollowTheEnvironment) {
  const struct {
    const char* mConfigDirs;
    const char* mConfigHome;
    const char* mDataHome;
    const char* mHome;
    const char* mMachine;
    const char* mUser;
    const char* mData;
  } cases[] = {
      {nullptr, nullptr, nullptr, "/home/u", "/etc/xdg", "/home/u/.config", "/home/u/.local/share"},
      {"rel:/m1:/m2", "/c", "/d", "/home/u", "/m1", "/c", "/d"},
      {"", "relative", "relative", "/h", "/etc/xdg", "/h/.config", "/h/.local/share"},
      {"/only", nullptr, nullptr, "relative", "/only", "", nullptr},
  };
  for (const auto& c : cases) {
    Environment environment;
    environment.Set("XDG_CONFIG_DIRS", c.mConfigDirs);
    environment.Set("XDG_CONFIG_HOME", c.mConfigHome);
    environment.Set("XDG_DATA_HOME", c.mDataHome);
    environment.Set("HOME", c.mHome);
    EXPECT_EQ(PfMachineConfigFolder(), c.mMachine);
    EXPECT_EQ(PfUserConfigFolder(), c.mUser);
    // Without HOME the data folder comes from the user database.
    if (c.mData != nullptr) {
      EXPECT_EQ(PfUserDataFolder(), c.mData);
    } else {
      EXPECT_TRUE(PfUserDataFolder().ends_with("/.local/share")) << PfUserDataFolder();
    }
  }
}

// The opener gets the path as one argument and runs in the folder given;
// the call returns while the opener still waits for a sign from the test.
TEST(PfOpenInUserProgram, StartsTheOpenerWithThePathAsOneArgument) {
  TempDir dir;
  const std::string bin = dir.File("bin");
  fs::create_directory(bin);
  fs::create_directory(dir.File("work"));
  const std::string go = dir.File("go");
  const std::string seen = dir.File("seen");
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n"
                                   << "i=0; while [ ! -e '" << go << "' ] && [ $i -lt 1000 ]; do "
                                   << "sleep 0.01; i=$((i+1)); done\n"
                                   << "printf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > '" << seen
                                   << ".part'\nmv '" << seen << ".part' '" << seen << "'\n";
  fs::permissions(bin + "/xdg-open", fs::perms(0755));
  Environment environment;
  environment.Set("PATH", (bin + ":/usr/bin:/bin").c_str());
  const std::string path = dir.File("my log; $(rm -rf x).txt");
  ASSERT_TRUE(PfOpenInUserProgram(path.c_str(), dir.File("work").c_str()));
  EXPECT_FALSE(fs::exists(seen)) << "the call waited for the opener";
  std::ofstream(go).close();
  for (int i = 0; i < 1000 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(seen);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "1|" + path + "|" + dir.File("work"));
  environment.Set("PATH", dir.File("nothing").c_str());
  EXPECT_FALSE(PfOpenInUserProgram(path.c_str(), dir.File("work").c_str()));
}

// The caller learns how the opener ended, on the opener's own thread.
TEST(PfOpenInUserProgram, TellsWhetherTheOpenerOpenedTheFile) {
  TempDir dir;
  const std::string bin = dir.File("bin");
  fs::create_directory(bin);
  Environment environment;
  environment.Set("PATH", bin.c_str());
  for (const int exitStatus : {0, 2, 4}) {
    SCOPED_TRACE(exitStatus);
    std::ofstream(bin + "/xdg-open", std::ios::trunc) << "#!/bin/sh\nexit " << exitStatus << "\n";
    fs::permissions(bin + "/xdg-open", fs::perms(0755));
    const auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> told = opened->get_future();
    ASSERT_TRUE(PfOpenInUserProgram(dir.File("log.txt").c_str(), dir.Path().c_str(),
                                    [opened](bool inOpened) { opened->set_value(inOpened); }));
    ASSERT_EQ(told.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(told.get(), exitStatus == 0);
  }
}

}  // namespace
