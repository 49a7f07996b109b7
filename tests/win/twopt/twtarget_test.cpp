// The file being optimised while a real second program writes it, and files
// that a rename would take from their owner or split from their other names.
#include "twtarget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmgifinfo.h"
#include "pftemporary.h"
#include "temp_dir.h"
#include "tw_file.h"
#include "twopt.h"

namespace fs = std::filesystem;

namespace {

// A single image with a comment, which the optimiser always makes smaller.
LoadedGIF CommentedImage(uint8_t inShade) {
  // Runs of seven equal pixels step through the values 0 to 7, and inShade shifts where they
  // start: pixel 35 is 5 with shade 0, but (5 + 3) % 8 = 0 with shade 3. The two shades therefore
  // give files that differ, so a test can tell whose bytes a file holds.
  std::vector<uint8_t> pixels(40 * 30);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7 + inShade) % 8);
  LoadedGIF gif = MakeGIF(40, 30, {FrameSpec{0, 0, 40, 30, pixels}});
  auto comment = std::make_unique<LmGIFComment>();
  const uint8_t text[] = "written by a test";
  // Subtracting 1 drops the terminating NUL, so the comment holds the 17 characters of the text
  // and not the 18 bytes of the array.
  comment->SetText(text, sizeof text - 1);
  gif.mGlobal->AppendComment(comment.release());
  return gif;
}

// Runs a program as a separate process and waits for it.
void RunProgram(const std::vector<std::string>& inArgs) {
  // The pointers borrow from inArgs, which outlives the call to execvp; the list must end with a
  // null pointer.
  std::vector<char*> argv;
  for (const std::string& arg : inArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  // The child either becomes the program or leaves at once through _exit. Returning would run the
  // rest of the tests twice, and exit would flush buffers copied from the parent. A failed exec
  // gives status 127, which the parent reports below.
  if (child == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The wait above means the program's work is complete when this returns, so a callback that runs
  // it changes the file at a definite moment.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << inArgs[0];
}

// Keeps a file to optimise and a differing newer one in a temporary directory, with the bytes of
// both in memory for comparison. Context supplies the callbacks through which a test acts in the
// middle of an optimisation.
class TargetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPath = mDir.File("current.gif");
    SaveGIF(mPath, CommentedImage(0));
    mOriginal = ReadFileBytes(mPath);
    SaveGIF(mDir.File("new.gif"), CommentedImage(3));
    mNewer = ReadFileBytes(mDir.File("new.gif"));
  }
  // A backup beside the file with the bytes handed over, counted.
  TwContext Context(const std::function<void()>& inBeforeBackup,
                    const std::function<void()>& inAfterBackup) {
    // The callbacks capture this, so the context must not outlive the fixture; the two functions
    // passed in are copied.
    TwContext context;
    // The question may come more than once, so the counter lets only the first one run the
    // callback. It has to be zero again before another run on the same fixture.
    context.mAllowCrop = [this, inBeforeBackup] {
      // Asked during the passes: after the load, before any backup.
      if (inBeforeBackup && mCropQuestions++ == 0) inBeforeBackup();
      return false;
    };
    context.mMakeBackup = [this, inAfterBackup](const TwFile& inFile, const uint8_t* inBytes,
                                                uint32_t inSize) {
      ++mBackups;
      // The backup's name comes from the path in inFile, so a file named through a link gets its
      // backup beside the link's name.
      WriteFileBytes(inFile.mPath + ".BAK", std::vector<uint8_t>(inBytes, inBytes + inSize));
      if (inAfterBackup) inAfterBackup();
      return BackupWritten();
    };
    return context;
  }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(mDir.Path())) {
      const std::string name = entry.path().filename();
      // An empty result shows that no working file was left in the directory, whether the run
      // succeeded or gave up.
      if (name.find(kPfTemporaryMark) != std::string::npos) found.push_back(name);
    }
    return found;
  }

  TempDir mDir;
  std::string mPath;
  std::vector<uint8_t> mOriginal;
  std::vector<uint8_t> mNewer;
  int mCropQuestions = 0;
  int mBackups = 0;
};

TEST_F(TargetFileTest, UnchangedFilesAreOptimisedAndBackedUpWithTheBytesLoaded) {
  const TwResult result =
      OptimizeNamedGIF(mPath.c_str(), uint32_t(mOriginal.size()), Context({}, {}));
  EXPECT_EQ(result.mOutcome, TwOutcome::kSmaller);
  EXPECT_LT(result.mSize, mOriginal.size());
  EXPECT_EQ(fs::file_size(mPath), result.mSize);
  EXPECT_EQ(ReadFileBytes(mPath + ".BAK"), mOriginal);
  EXPECT_EQ(mBackups, 1);
  EXPECT_TRUE(Temporaries().empty());
}

// Another program saves the file by a rename or rewrites it in place, before
// the backup or after it, or points the link that was named at another file:
// the other program's work stays, and a backup made holds the bytes loaded.
TEST_F(TargetFileTest, AFileChangedByAnotherProgramIsLeftAsItIs) {
  const std::string link = mDir.File("link.gif");
  const std::string other = mDir.File("other.gif");
  enum Moment { kBeforeBackup, kAfterBackup };
  const struct {
    const char* mName;
    Moment mMoment;
    bool mThroughLink;
    std::function<std::vector<std::string>()> mWriter;
  } cases[] = {
      {"saved by a rename before the backup", kBeforeBackup, false,
       [&] {
         // Within one directory mv is a rename: the path then leads to a different inode, and
         // new.gif is gone.
         return std::vector<std::string>{"mv", mDir.File("new.gif"), mPath};
       }},
      {"saved by a rename after the backup", kAfterBackup, false,
       [&] {
         return std::vector<std::string>{"mv", mDir.File("new.gif"), mPath};
       }},
      {"rewritten in place before the backup", kBeforeBackup, false,
       [&] {
         // cp truncates and refills the existing file, so the inode stays the same and only its
         // contents and times change.
         return std::vector<std::string>{"cp", mDir.File("new.gif"), mPath};
       }},
      {"rewritten in place after the backup", kAfterBackup, false,
       [&] {
         return std::vector<std::string>{"cp", mDir.File("new.gif"), mPath};
       }},
      {"half rewritten in place before the backup", kBeforeBackup, false,
       [&] {
         // The redirection empties the file before head writes, leaving exactly the first 100
         // bytes of the newer GIF, a file cut short.
         return std::vector<std::string>{
             "sh", "-c", "head -c 100 '" + mDir.File("new.gif") + "' > '" + mPath + "'"};
       }},
      {"link pointed elsewhere before the backup", kBeforeBackup, true,
       [&] {
         // With -n the link itself is replaced; f lets ln remove the old one first.
         return std::vector<std::string>{"ln", "-sfn", other, link};
       }},
      {"link pointed elsewhere after the backup", kAfterBackup, true,
       [&] {
         return std::vector<std::string>{"ln", "-sfn", other, link};
       }},
  };
  int lost = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // The framework calls SetUp once per test, so each case calls it again to restore the original
    // file and the new.gif that an earlier mv took away.
    SetUp();
    fs::remove(mPath + ".BAK");
    fs::remove(link + ".BAK");
    fs::remove(link);
    fs::create_symlink(mPath, link);
    fs::copy_file(mDir.File("new.gif"), other, fs::copy_options::overwrite_existing);
    // Without this reset the crop question would count as already asked, and the writer of a later
    // case would never run.
    mCropQuestions = 0;
    mBackups = 0;
    const std::function<void()> writer = [&] {
      // Timestamps move in steps of the kernel's clock tick.
      ::usleep(20000);
      RunProgram(c.mWriter());
    };
    const std::string named = c.mThroughLink ? link : mPath;
    // One of the two callbacks is the writer and the other is empty, so the change happens exactly
    // once per case.
    const TwResult result = OptimizeNamedGIF(named.c_str(), uint32_t(mOriginal.size()),
                                             Context(c.mMoment == kBeforeBackup ? writer : nullptr,
                                                     c.mMoment == kAfterBackup ? writer : nullptr));
    EXPECT_EQ(result.mOutcome, TwOutcome::kChanged);
    EXPECT_EQ(result.mSize, mOriginal.size());
    // In the link cases the writer never touches mPath, so it must still hold the original bytes.
    const std::vector<uint8_t> written =
        c.mThroughLink ? mOriginal
                       : (std::string(c.mName).starts_with("half")
                              ? std::vector<uint8_t>(mNewer.begin(), mNewer.begin() + 100)
                              : mNewer);
    // Checking other as well catches output written through the link after it was pointed there.
    const bool kept = ReadFileBytes(mPath) == written && ReadFileBytes(other) == mNewer;
    EXPECT_TRUE(kept);
    lost += kept ? 0 : 1;
    // A change made before the backup must be noticed before the backup is made, hence none is
    // counted.
    EXPECT_EQ(mBackups, c.mMoment == kAfterBackup ? 1 : 0);
    if (c.mMoment == kAfterBackup) {
      EXPECT_EQ(ReadFileBytes(named + ".BAK"), mOriginal);
    }
    EXPECT_TRUE(Temporaries().empty());
  }
  std::printf("races with a second writer: %zu tried, %d lost\n", std::size(cases), lost);
}

// A file with other names is rewritten in place once its backup is on disk,
// and left with the reason when there is no backup.
TEST_F(TargetFileTest, AFileWithOtherNamesIsRewrittenInPlaceOnlyAfterItsBackup) {
  const std::string other = mDir.File("second name.gif");
  fs::create_hard_link(mPath, other);
  TwContext noBackup;
  TwResult result = OptimizeNamedGIF(mPath.c_str(), uint32_t(mOriginal.size()), noBackup);
  EXPECT_EQ(result.mOutcome, TwOutcome::kRefused);
  EXPECT_EQ(result.mReason, "the file has 2 hard links");
  EXPECT_EQ(ReadFileBytes(other), mOriginal);
  // A backup that keeps an older one writes nothing: still refused.
  TwContext keeping;
  keeping.mMakeBackup = [](const TwFile&, const uint8_t*, uint32_t) { return TwBackup(); };
  result = OptimizeNamedGIF(mPath.c_str(), uint32_t(mOriginal.size()), keeping);
  EXPECT_EQ(result.mOutcome, TwOutcome::kRefused);
  EXPECT_EQ(ReadFileBytes(mPath), mOriginal);

  struct stat before;
  // The inode is noted to tell rewriting in place from replacement: a rename would give this path
  // a new inode and leave the second name on the old contents.
  ASSERT_EQ(::stat(mPath.c_str(), &before), 0);
  result = OptimizeNamedGIF(mPath.c_str(), uint32_t(mOriginal.size()), Context({}, {}));
  EXPECT_EQ(result.mOutcome, TwOutcome::kSmaller);
  EXPECT_EQ(ReadFileBytes(mPath + ".BAK"), mOriginal);
  EXPECT_EQ(fs::file_size(other), result.mSize);
  EXPECT_EQ(ReadFileBytes(other), ReadFileBytes(mPath));
  struct stat after;
  ASSERT_EQ(::stat(mPath.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(TargetFileTest, AFileWithoutWriteBitsIsNeitherBackedUpNorWritten) {
  // Replacing a file by rename needs write permission on the directory only, so the file's own
  // bits have to be respected separately.
  ASSERT_EQ(::chmod(mPath.c_str(), 0444), 0);
  const TwResult result =
      OptimizeNamedGIF(mPath.c_str(), uint32_t(mOriginal.size()), Context({}, {}));
  EXPECT_EQ(result.mOutcome, TwOutcome::kRefused);
  EXPECT_EQ(result.mReason, "the file has no write permission");
  EXPECT_EQ(mBackups, 0);
  EXPECT_EQ(ReadFileBytes(mPath), mOriginal);
}

}  // namespace
