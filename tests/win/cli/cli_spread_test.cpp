// A batch spread over other machines, without the machines: trimwise-cli
// --worker on copies in a folder of their own, --adopt of what it returned on
// the originals, and --pending. Digests are checked with sha256sum, the
// record with Python's sqlite3 (through --pending).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "cliwords.h"
#include "cliworkerline.h"
#include "mizerprefs.h"

namespace fs = std::filesystem;

namespace {

// Plays both sides of a spread batch in one folder tree: Work copies files to the host folder and
// runs the worker there, and Adopt runs on the originals with the lines that Work saved. Between
// the two calls a test can change either side.
class SpreadTest : public CliTest {
 protected:
  void SetUp() override {
    // The base class comes first, as mRoot is used in the next line.
    CliTest::SetUp();
    mHost = mRoot + "/host";
    fs::create_directories(mHost);
  }

  // The digest sha256sum gives the file.
  std::string Sha256Sum(const std::string& inPath) {
    const std::string out = mRoot + "/sum.out";
    EXPECT_EQ(std::system(("sha256sum '" + inPath + "' > '" + out + "'").c_str()), 0);
    return ReadText(out).substr(0, 64);
  }
  static std::string Hex(const MizerDigest& inDigest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // The high four bits come first and then the low four, so A7 becomes "a7", in the lower case
    // that sha256sum prints.
    for (const uint8_t byte : inDigest) text += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return text;
  }

  // The files of the folder files, relative to it, copied to the host and
  // optimised there by a worker into host/out; its lines are in
  // host/results.
  std::vector<CliWorkerLine> Work(const std::vector<std::string>& inNames,
                                  const std::vector<std::string>& inOptions = {}) {
    // The output folder and the names are relative, so the worker has to run inside the host
    // folder, and the paths in its lines fit the originals' folder just as well.
    std::vector<std::string> args{"--worker", "-o", "out"};
    args.insert(args.end(), inOptions.begin(), inOptions.end());
    for (const std::string& name : inNames) {
      fs::create_directories(fs::path(mHost + "/" + name).parent_path());
      // Some tests call Work again for the same name. Without overwriting, the second copy would
      // throw.
      fs::copy_file(Files() + "/" + name, mHost + "/" + name, fs::copy_options::overwrite_existing);
      args.push_back(name);
    }
    // The working folder is changed for the worker's run alone and then set to the originals'
    // folder, where the commands after it belong.
    mWorkingFolder = mHost;
    const CliResult result = RunCli(args);
    mWorkingFolder = Files();
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    // The output is saved exactly as it was printed. Adopt then reads the worker's own text and
    // not one written again from the parsed lines.
    std::ofstream(mHost + "/results", std::ios::binary) << result.mOut;
    std::vector<CliWorkerLine> lines;
    for (const std::string& text : LineList(result.mOut)) {
      const std::optional<CliWorkerLine> line = CliReadWorkerJson(text);
      EXPECT_TRUE(line) << text;
      // A line that cannot be read is reported above and left out, which makes the list shorter.
      // Callers therefore check its size before using an index.
      if (line) lines.push_back(*line);
    }
    return lines;
  }
  CliResult Adopt(const std::vector<std::string>& inOptions = {}) {
    std::vector<std::string> args{"--adopt"};
    args.insert(args.end(), inOptions.begin(), inOptions.end());
    args.push_back(mHost + "/results");
    // The paths in the results are relative, so they name the originals when the program runs in
    // this folder.
    mWorkingFolder = Files();
    return RunCli(args);
  }

  // Stands for the other machine: it holds the copies, the worker's output in out and its lines in
  // results. SetUp makes it, and Work makes it again if a test has removed it.
  std::string mHost;
};

// One small GIF, one in a subfolder, one that cannot get smaller and one that is no GIF cover the
// outcomes. The digests and sizes the worker tells are compared with the files on disk on both
// sides.
TEST_F(SpreadTest, AWorkerTellsWhatItWasGivenAndReturnsAndKeepsNothing) {
  MakeFileWith("small.gif", mGif);
  fs::create_directories(Files() + "/sub");
  fs::copy_file(TRIMWISE_CORPUS "/conformance/high-color.gif", Files() + "/sub/colors.gif");
  MakeFileWith("same.gif", UnchangedGif());
  MakeFileWith("text.gif", "not a GIF at all");
  // A stored setting does not reach a worker: its command line decides.
  Store(kPrefAllowCrop, 1);
  const std::vector<CliWorkerLine> lines =
      Work({"small.gif", "sub/colors.gif", "same.gif", "text.gif"});
  ASSERT_EQ(lines.size(), 4u);
  // In the order of the names given to Work, which is also the order of the worker's lines.
  const TwOutcome statuses[] = {TwOutcome::kSmaller, TwOutcome::kSmaller, TwOutcome::kUnchanged,
                                TwOutcome::kUnreadable};
  for (size_t i = 0; i < lines.size(); ++i) {
    const CliWorkerLine& line = lines[i];
    SCOPED_TRACE(line.mPath);
    EXPECT_EQ(line.mStatus, statuses[i]);
    EXPECT_EQ(line.mVersion, TRIMWISE_VERSION);
    EXPECT_EQ(line.mMode, "lossy");
    // The stored setting is 1, so false here shows that it was not used.
    EXPECT_FALSE(line.mCropSingle);
    EXPECT_EQ(line.mOutput, "out");
    const std::string given = mHost + "/" + line.mPath;
    EXPECT_EQ(Hex(line.mGiven), Sha256Sum(given));
    EXPECT_EQ(line.mGivenSize, SizeOf(given));
    // What it returns is in the output folder, under the file's path.
    const std::string returned = mHost + "/out/" + line.mPath;
    // A file comes back for each line, also for those that were unchanged or could not be read, so
    // the output folder is complete.
    ASSERT_TRUE(line.mReturned);
    EXPECT_EQ(Hex(line.mReturnedDigest), Sha256Sum(returned));
    EXPECT_EQ(line.mReturnedSize, SizeOf(returned));
    // Checked in both directions: a file marked smaller must have shrunk, and one with any other
    // status must not have.
    EXPECT_EQ(line.mReturnedSize < line.mGivenSize, line.mStatus == TwOutcome::kSmaller);
  }
  EXPECT_NE(lines[3].mError, 0);
  // No record, log, totals or settings of its own: the data folder is not
  // even made, and the stored settings are as they were.
  EXPECT_FALSE(fs::exists(mRoot + "/data"));
  // -1 stands for a total that was not stored. After four files a normal run would have left a
  // count here.
  EXPECT_EQ(Stored(kPrefFilesProcessed), -1);
  EXPECT_EQ(Stored(kPrefAllowCrop), 1);
  // The command line's settings are the ones it tells.
  EXPECT_TRUE(Work({"small.gif"}, {"--crop-single", "--max-pixels", "1000"}).front().mCropSingle);
  // The limit appears in the line because adopting compares it with its own, as the test of
  // results that are refused shows.
  EXPECT_EQ(Work({"small.gif"}, {"--max-pixels", "1000"}).front().mMaxPixels, 1000u);
}

// Adopting has to leave the same traces as a run on this machine: new bytes, backup, log, totals
// and record. The second half repeats it to show that nothing is counted or backed up twice.
TEST_F(SpreadTest, AdoptingPutsTheResultsInPlaceAsARunHereWould) {
  const std::string small = MakeFileWith("small.gif", mGif);
  fs::create_directories(Files() + "/sub");
  const std::string colors = Files() + "/sub/colors.gif";
  fs::copy_file(TRIMWISE_CORPUS "/conformance/high-color.gif", colors);
  const std::string same = MakeFileWith("same.gif", UnchangedGif());
  const std::string original = ReadText(colors);
  const std::vector<CliWorkerLine> lines = Work({"small.gif", "sub/colors.gif", "same.gif"});
  ASSERT_EQ(lines.size(), 3u);

  CliResult result = Adopt();
  ASSERT_EQ(result.mStatus, 0) << result.mErr;
  // How far this file shrinks is not fixed in the test. The size is taken from the worker's line,
  // and the expected texts are worked out from it.
  const uint32_t colorsAfter = lines[1].mReturnedSize;
  // The lines follow the results file: sub/colors.gif comes before same.gif, where the order of
  // paths would put it last.
  EXPECT_EQ(LineList(result.mOut),
            (std::vector<std::string>{
                "small.gif: " + std::to_string(mGif.size()) + " -> 43 bytes, " +
                    Percent(uint32_t(mGif.size()) - 43, uint32_t(mGif.size())) + "% saved",
                "sub/colors.gif: 4306 -> " + std::to_string(colorsAfter) + " bytes, " +
                    Percent(4306 - colorsAfter, 4306) + "% saved",
                "same.gif: 35 bytes, unchanged",
                "Summary: 2 made smaller, 1 unchanged, 0 unreadable, 0 failed, 0 skipped; " +
                    CliHumanSize(mGif.size() + 4306 + 35) + " -> " +
                    CliHumanSize(43 + colorsAfter + 35) + ", " +
                    Percent(uint32_t(mGif.size() + 4306 - 43 - colorsAfter),
                            uint32_t(mGif.size() + 4306 + 35)) +
                    "% saved"}));
  // The returned bytes, the old ones kept as the backup, the log records, the
  // totals and the record, as a run here leaves them.
  EXPECT_EQ(ReadText(colors), ReadText(mHost + "/out/sub/colors.gif"));
  // The backup holds the bytes from before the worker ran, read from the original and not from the
  // host's copy.
  EXPECT_EQ(ReadText(colors + ".BAK"), original);
  EXPECT_EQ(ReadText(small + ".BAK"), mGif);
  // Nothing replaces an unchanged file, so there is nothing to back up.
  EXPECT_FALSE(fs::exists(same + ".BAK"));
  const std::string log = ReadText(LogPath());
  EXPECT_NE(log.find("File: \"sub/colors.gif\" \n     " + std::to_string(4306 - colorsAfter) +
                     " bytes saved (4306 - " + std::to_string(colorsAfter) + ")"),
            std::string::npos);
  EXPECT_NE(log.find("File: \"same.gif\" \n    File Unchanged.\n"), std::string::npos);
  EXPECT_EQ(Stored(kPrefBytesSaved), int64_t(mGif.size() - 43 + 4306 - colorsAfter));
  // All three files count as processed, though just two of them added to the bytes saved.
  EXPECT_EQ(Stored(kPrefFilesProcessed), 3);
  mWorkingFolder = Files();
  // The two files that were written are in the record and no longer pending. same.gif was not
  // written, so it is still listed.
  EXPECT_EQ(RunCli({"--pending", "-r", "."}).mOut, "./same.gif\n");

  // Put in place again, the results are already there: nothing is done twice.
  result = Adopt();
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(LineList(result.mOut)[1], "sub/colors.gif: " + std::to_string(colorsAfter) +
                                          " bytes, already optimised by Trimwise");
  // A second backup would have put the optimised bytes over the original ones, and the original
  // would be lost.
  EXPECT_EQ(ReadText(colors + ".BAK"), original);
  EXPECT_EQ(Stored(kPrefBytesSaved), int64_t(mGif.size() - 43 + 4306 - colorsAfter));
}

// In each case a worker makes a good result and one thing is then changed before it is adopted.
// The run must end with status 2 and the exact message, leave the file's bytes alone and make no
// backup.
TEST_F(SpreadTest, AResultThatCannotBeTrustedIsNotPutInPlace) {
  const struct {
    const char* mName;
    std::function<void(const std::string& inFile)> mMeddle;
    std::vector<std::string> mOptions;
    const char* mError;
  } cases[] = {
      {"the original changed meanwhile",
       [](const std::string& inFile) { std::ofstream(inFile, std::ios::app) << "more"; },
       {},
       "trimwise-cli: small.gif: the file is being changed by another program; left as it is\n"},
      {"a worker of another version",
       [this](const std::string&) {
         // Changes the version in the worker's line and leaves the rest as it was, so the version
         // alone can be the reason for the refusal.
         std::string text = ReadText(mHost + "/results");
         const std::string version = "\"version\": \"" TRIMWISE_VERSION "\"";
         text.replace(text.find(version), version.size(), "\"version\": \"0.9\"");
         std::ofstream(mHost + "/results", std::ios::binary) << text;
       },
       {},
       "trimwise-cli: "
       ":1: small.gif: made by trimwise-cli 0.9, not by this one (" TRIMWISE_VERSION
       "): the workers need the same version\n"},
      {"other settings",
       [](const std::string&) {},
       {"--crop-single"},
       "trimwise-cli: "
       ":1: small.gif: made with other settings than this run's (the mode, "
       "--crop-single or --max-pixels); give the workers the same\n"},
      {"a returned file that is not what the worker made",
       [this](const std::string&) {
         // One more byte makes the returned file differ from the size and digest in the worker's
         // line, while the original still matches its own.
         std::ofstream(mHost + "/out/small.gif", std::ios::app) << "x";
       },
       {},
       "trimwise-cli: small.gif: not replaced, as the file the worker returned is not the one it "
       "made; left as it is\n"},
      {"no line of a worker",
       [this](const std::string&) {
         std::ofstream(mHost + "/results", std::ios::binary) << "{\"schema\": 1}\n";
       },
       {},
       "trimwise-cli: "
       ":1: not a line of trimwise-cli --worker\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // Nothing of an earlier case may remain: neither the record, nor the host's folder, nor the
    // originals and their backups.
    fs::remove_all(mRoot + "/data");
    fs::remove_all(mHost);
    for (const auto& entry : fs::directory_iterator(Files())) fs::remove_all(entry.path());
    const std::string small = MakeFileWith("small.gif", mGif);
    ASSERT_EQ(Work({"small.gif"}).size(), 1u);
    c.mMeddle(small);
    // Read after the change, because the first case alters the original itself, and the altered
    // file is what must be left as it is.
    const std::string before = ReadText(small);
    const CliResult result = Adopt(c.mOptions);
    EXPECT_EQ(result.mStatus, 2);
    std::string expected = c.mError;
    // Lines are named by their results file and number.
    if (const size_t at = expected.find(" :1:"); at != std::string::npos) {
      expected.insert(at + 1, mHost + "/results");
    }
    EXPECT_EQ(result.mErr, expected);
    EXPECT_EQ(ReadText(small), before);
    EXPECT_FALSE(fs::exists(small + ".BAK"));
  }
}

// The tree has GIFs on three levels, and beside them a text file and a backup that must not be
// listed. The extra byte in b.gif keeps its digest apart from that of a.gif, so recording one does
// not settle the other.
TEST_F(SpreadTest, PendingListsTheGIFsTheRecordDoesNotKnowAndWritesNothing) {
  fs::create_directories(Files() + "/sub/deeper");
  MakeFileWith("a.gif", mGif);
  MakeFileWith("sub/b.gif", mGif + "x");
  MakeFileWith("sub/deeper/c.gif", UnchangedGif());
  MakeFileWith("sub/notes.txt", "notes");
  MakeFileWith("sub/b.gif.BAK", mGif);
  mWorkingFolder = Files();
  CliResult result = RunCli({"--pending", "-r", "."});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mOut, "./a.gif\n./sub/b.gif\n./sub/deeper/c.gif\n");
  EXPECT_EQ(result.mErr, "");
  // Without -r, one level; with -0, each ended by a NUL.
  EXPECT_EQ(RunCli({"--pending", "-0", "."}).mOut, std::string("./a.gif\0", 8));
  // Looking up the record must not create it: asking what is pending leaves no data folder behind.
  EXPECT_FALSE(fs::exists(mRoot + "/data"));
  EXPECT_EQ(Stored(kPrefFilesProcessed), -1);

  // What a run wrote is known from then on, wherever it is named from.
  ASSERT_EQ(RunCli({"sub/b.gif"}).mStatus, 0);
  // The run named the file relative to the working folder, and here the full path is used. b.gif
  // is missing from the list all the same.
  result = RunCli({"--pending", "-r", Files()});
  EXPECT_EQ(result.mOut, Files() + "/a.gif\n" + Files() + "/sub/deeper/c.gif\n");
  // The one run counts one file. The calls with --pending before and after it add nothing.
  EXPECT_EQ(Stored(kPrefFilesProcessed), 1);
}

}  // namespace
