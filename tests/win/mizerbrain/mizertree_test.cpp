// Folders walked to any depth and the folders that mirror them for results,
// on real folders, links and descriptor limits; the driver asking for more
// files as its queue runs dry.
#include "mizertree.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mizer_test_env.h"
#include "mizeroutput.h"
#include "pfpath.h"
#include "place_of.h"

namespace fs = std::filesystem;

namespace {

class WalkTest : public MizerTestEnv {
 protected:
  // Walks the folder at inRoot to its end; what it reached (paths with the
  // files of each, by name) and passed over.
  void Walk(const std::string& inRoot, MizerWalkOptions inOptions = {},
            const std::function<void(const std::string&)>& inOnReach = nullptr) {
    MizerTreeWalk walk(
        inOptions,
        [&](const PfFolderRef& inFolder, std::vector<PfFolderEntry> inEntries,
            const MizerOutputFolder& inOutput) {
          const std::string path = PfFolderPath(*inFolder);
          std::string files;
          std::sort(inEntries.begin(), inEntries.end(),
                    [](const auto& inA, const auto& inB) { return inA.mName < inB.mName; });
          for (const PfFolderEntry& entry : inEntries) {
            if (entry.mKind == PfFolderEntry::kFile) files += " " + entry.mName;
          }
          mReached.push_back(path + ":" + files);
          if (inOutput && *inOutput) mOutputs.push_back(PfFolderPath(**inOutput));
          if (inOnReach) inOnReach(path);
        },
        [&](const std::string& inPath, MizerPassed inWhy, int inError) {
          mPassed[inPath] = inWhy;
          mErrors[inPath] = inError;
        });
    walk.AddRoot(FolderAt(inRoot), [&](MizerOutputFolder* outFolder) {
      return inOptions.mOutput != nullptr ? inOptions.mOutput->FolderFor(inRoot, outFolder) : 0;
    });
    while (walk.Next()) {
    }
  }
  // A folder tree under the files folder: the names ending in "/" are folders.
  void Make(const std::vector<std::string>& inNames) {
    for (const std::string& name : inNames) {
      if (name.back() == '/') {
        fs::create_directories(Files() + "/" + name);
      } else {
        fs::create_directories(PfFolderOf(Files() + "/" + name));
        MakeFile(name, 3);
      }
    }
  }
  std::string F(const std::string& inName) const { return Files() + "/" + inName; }

  std::vector<std::string> mReached;
  std::vector<std::string> mOutputs;
  std::map<std::string, MizerPassed> mPassed;
  std::map<std::string, int> mErrors;
};

TEST_F(WalkTest, EachFolderOnceInNameOrderLinksOnlyWhenFollowed) {
  Make({"t/b.gif", "t/a.gif", "t/z/", "t/m/x.gif", "t/m/deep/y.gif", "t/m/deep/y.gif.BAK"});
  fs::create_directory_symlink(F("t/m"), F("t/link"));
  fs::create_directory_symlink("../..", F("t/m/deep/up"));
  fs::create_symlink(F("t/a.gif"), F("t/m/filelink.gif"));

  Walk(F("t"));
  EXPECT_EQ(mReached,
            (std::vector<std::string>{F("t") + ": a.gif b.gif", F("t/m") + ": filelink.gif x.gif",
                                      F("t/m/deep") + ": y.gif y.gif.BAK", F("t/z") + ":"}));
  EXPECT_EQ(mPassed, (std::map<std::string, MizerPassed>{{F("t/link"), MizerPassed::kLink},
                                                         {F("t/m/deep/up"), MizerPassed::kLink}}));

  // Followed, the link is walked under its own name, and what it names is
  // not walked again, however it is reached.
  mReached.clear();
  mPassed.clear();
  MizerWalkOptions follow;
  follow.mFollowLinks = true;
  Walk(F("t"), follow);
  EXPECT_EQ(mReached, (std::vector<std::string>{
                          F("t") + ": a.gif b.gif", F("t/link") + ": filelink.gif x.gif",
                          F("t/link/deep") + ": y.gif y.gif.BAK", F("t/z") + ":"}));
  EXPECT_EQ(mPassed, (std::map<std::string, MizerPassed>{{F("t/link/deep/up"), MizerPassed::kTwice},
                                                         {F("t/m"), MizerPassed::kTwice}}));
}

TEST_F(WalkTest, AFolderSwappedForALinkAfterItsListingLeadsNowhereElse) {
  Make({"t/sub/mine.gif", "elsewhere/theirs.gif"});
  // Followed links are tried when the link can be another user's, as the
  // swapper's is.
  const bool asRoot = ::geteuid() == 0;
  for (const bool follow : {false, asRoot}) {
    mReached.clear();
    mPassed.clear();
    MizerWalkOptions options;
    options.mFollowLinks = follow;
    Walk(F("t"), options, [&](const std::string& inPath) {
      if (inPath != F("t")) return;
      // Listed as a folder; by its turn a link to another folder.
      fs::rename(F("t/sub"), F("t/gone"));
      fs::create_directory_symlink(F("elsewhere"), F("t/sub"));
      if (asRoot) {
        ASSERT_EQ(::lchown(F("t/sub").c_str(), 65534, 65534), 0);
      }
    });
    for (const std::string& reached : mReached) {
      EXPECT_EQ(reached.find("theirs.gif"), std::string::npos) << reached;
    }
    EXPECT_EQ(mPassed[F("t/sub")], follow ? MizerPassed::kUntrusted : MizerPassed::kLink);
    fs::remove(F("t/sub"));
    fs::rename(F("t/gone"), F("t/sub"));
  }
}

TEST_F(WalkTest, AFollowedLinkMustBeTheRunningUsersOrItsFoldersOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving links to another user needs root";
  constexpr uid_t kOther = 65534;
  Make({"t/", "theirs/a.gif", "mine/b.gif"});
  ASSERT_EQ(::chown(F("theirs").c_str(), kOther, kOther), 0);
  fs::create_directory_symlink(F("theirs"), F("t/to-theirs"));
  fs::create_directory_symlink(F("mine"), F("t/to-mine"));
  for (const char* link : {"t/to-theirs", "t/to-mine"}) {
    ASSERT_EQ(::lchown(F(link).c_str(), kOther, kOther), 0);
  }
  MizerWalkOptions follow;
  follow.mFollowLinks = true;
  Walk(F("t"), follow);
  EXPECT_EQ(mReached, (std::vector<std::string>{F("t") + ":", F("t/to-theirs") + ": a.gif"}));
  EXPECT_EQ(mPassed,
            (std::map<std::string, MizerPassed>{{F("t/to-mine"), MizerPassed::kUntrusted}}));
}

TEST_F(WalkTest, OutputFoldersMirrorTheFoldersWalkedAndTheOutputIsNoInput) {
  Make({"t/a.gif", "t/s/b.gif", "t/s/inner/", "t/out/old.gif"});
  MizerOutput output(FolderAt(F("t/out")), false);
  PfIdentity outIdentity;
  ASSERT_EQ(PfIdentifyFolder(*FolderAt(F("t/out")), &outIdentity), 0);
  MizerWalkOptions options;
  options.mOutput = &output;
  options.mPassOver = outIdentity;
  // The path the root was named by is mirrored below the output folder.
  const std::string named = F("t");
  Walk(named, options);
  std::vector<std::string> names;
  ASSERT_TRUE(PfNamesBelowRoot(named, &names));
  std::string mirrored = F("t/out");
  for (const std::string& name : names) mirrored += "/" + name;
  EXPECT_EQ(mOutputs, (std::vector<std::string>{mirrored, mirrored + "/s", mirrored + "/s/inner"}));
  EXPECT_EQ(mPassed, (std::map<std::string, MizerPassed>{{F("t/out"), MizerPassed::kOutput}}));
  EXPECT_FALSE(fs::exists(mirrored + "/out")) << "no output folder for the output folder";
  EXPECT_EQ(mReached.size(), 3u);
}

TEST_F(WalkTest, AWideAndDeepTreeNeedsFewOpenFolders) {
  // 40 folders of 10 folders each, every one holding a chain 5 deep.
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 10; ++j) {
      Make({"t/" + std::to_string(i) + "/" + std::to_string(j) + "/1/2/3/4/5/f.gif"});
    }
  }
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Far fewer descriptors than the tree's 2,841 folders, a few more than its depth.
  int open = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++open;
  }
  struct rlimit few = saved;
  few.rlim_cur = rlim_t(open + 24);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  Walk(F("t"));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(mPassed.empty()) << mPassed.begin()->first << ": " << mErrors.begin()->second;
  EXPECT_EQ(mReached.size(), 1u + 40u + 400u * 6u);
}

class OutputTest : public WalkTest {};

TEST_F(OutputTest, PathsAreMirroredBelowTheOutputFolderNeverThroughALink) {
  Make({"out/"});
  MizerOutput output(FolderAt(F("out")), false);
  const struct {
    std::string mPath;
    int mError;
    std::string mPlace;  // below the output folder
  } cases[] = {
      {"pics/a.gif", 0, "pics/a.gif"}, {"./pics//sub/b.gif", 0, "pics/sub/b.gif"},
      {"c.gif", 0, "c.gif"},           {"/srv/pics/d.gif", 0, "srv/pics/d.gif"},
      {"../e.gif", EINVAL, ""},        {"pics/../f.gif", EINVAL, ""},
  };
  for (const auto& c : cases) {
    PfPlace place;
    EXPECT_EQ(output.PlaceFor(c.mPath, &place), c.mError) << c.mPath;
    if (c.mError != 0) continue;
    EXPECT_EQ(PfPathOf(place), F("out/" + c.mPlace)) << c.mPath;
    EXPECT_TRUE(fs::is_directory(PfFolderOf(F("out/" + c.mPlace)))) << c.mPath;
  }
  // A link where a folder goes: nothing is made through it.
  Make({"elsewhere/"});
  fs::create_directory_symlink(F("elsewhere"), F("out/linked"));
  PfPlace place;
  EXPECT_EQ(output.PlaceFor("linked/sub/g.gif", &place), ELOOP);
  EXPECT_TRUE(fs::is_empty(F("elsewhere")));
}

TEST_F(OutputTest, ADryRunMakesNoFolder) {
  Make({"out/pics/"});
  MizerOutput output(FolderAt(F("out")), true);
  PfPlace place;
  ASSERT_EQ(output.PlaceFor("pics/a.gif", &place), 0);
  ASSERT_TRUE(place.mFolder);  // the folder is there already
  EXPECT_EQ(PfPathOf(place), F("out/pics/a.gif"));
  ASSERT_EQ(output.PlaceFor("new/deeper/b.gif", &place), 0);
  EXPECT_FALSE(place.mFolder);
  EXPECT_EQ(place.mName, "b.gif");
  EXPECT_FALSE(fs::exists(F("out/new")));
  MizerOutput nowhere(nullptr, true);
  ASSERT_EQ(nowhere.PlaceFor("pics/a.gif", &place), 0);
  EXPECT_FALSE(place.mFolder);
}

// The driver asks for more whenever its queue runs dry, with one job or many,
// and takes the files in the order they come.
TEST_F(WalkTest, TheDriverAsksForMoreFilesAsItsQueueRunsDry) {
  for (const uint32_t jobs : {1u, 3u}) {
    RecordingUI ui(false);
    MizerBrain brain(ui, MizerPrefs(), [&](const TwFile&, uint32_t inSize, const TwContext&) {
      return SizedResult(inSize, inSize);
    });
    brain.SetJobs(jobs);
    int batch = 0;
    brain.SetFeeder([&] {
      if (batch == 4) return false;
      const std::string folder = "batch" + std::to_string(batch++);
      Make({folder + "/a.gif", folder + "/b.gif", folder + "/notes.txt"});
      PfFolderRef opened = FolderAt(F(folder));
      std::vector<PfFolderEntry> entries;
      EXPECT_EQ(PfListFolder(*opened, &entries), 0);
      return brain.AddFolderFiles(opened, std::move(entries), std::nullopt) != 0;
    });
    brain.Run();
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
      for (const char* name : {"/a.gif", "/b.gif"}) {
        expected.push_back(F("batch" + std::to_string(i) + name));
      }
    }
    EXPECT_EQ(ui.mResultPaths, expected) << jobs << " jobs";
    EXPECT_EQ(batch, 4);
    fs::remove_all(Files());
    fs::create_directories(Files());
  }
}

}  // namespace
