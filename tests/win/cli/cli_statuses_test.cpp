// What trimwise-cli says of each file and path, run as a program: unreadable
// files with their reason, skipped paths, the order of a folder's files and
// the summary's sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "mizerprefs.h"

namespace {

// Runs the built command-line program on files written into the test's own folder and compares its
// exit status, standard output and standard error with exact text. Most tests walk a table of
// cases, and SCOPED_TRACE names the case in a failure message. The cases of one test share that
// folder, so files left by earlier steps count in a later scan of the whole folder. Sample bytes
// come from Corpus, which yields an empty string when the named sample cannot be opened.
std::string Corpus(const std::string& inName) {
  std::ifstream in(TRIMWISE_CORPUS "/conformance/" + inName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CliTest, AFileThatIsNotAReadableGifSaysWhyAndFails) {
  const std::string picture = Corpus("high-color.gif");
  std::string version = UnchangedGif();
  // Bytes 3 to 5 of a GIF hold the version, right after "GIF". The rest stays a valid picture, so
  // the version alone can be the reason given.
  version.replace(3, 3, "88a");
  const struct {
    const char* mName;
    // A string rather than a C string, because the contents hold zero bytes; the PNG case passes
    // its length, 16, for the same reason.
    std::string mBytes;
    const char* mReason;
  } cases[] = {
      {"truncated.gif", picture.substr(0, 900), "the image data ends early"},
      {"png.gif", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "it does not begin as a GIF file does"},
      {"version.gif", version, "its GIF version is neither 87a nor 89a"},
      {"colours.gif", Corpus("invalid-colors.gif"), "the image data is damaged"},
      {"outside.gif", Corpus("image-outside-bg.gif"), "a frame lies outside the screen"},
      {"empty.gif", "", "the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string file = MakeFileWith(c.mName, c.mBytes);
    CliResult result = RunCli({file});
    EXPECT_EQ(result.mStatus, 2);
    EXPECT_EQ(result.mErr,
              "trimwise-cli: " + file + ": not a readable GIF: " + c.mReason + "; left as it is\n");
    // Sizes before and after are equal as the file stays in place, and the empty file must give
    // 0.0% too. Plain byte counts suit small files only: 1042 bytes would be printed as 1.0 kB.
    EXPECT_EQ(LineList(result.mOut).back(),
              "Summary: 0 made smaller, 0 unchanged, 1 unreadable, 0 failed, 0 skipped; " +
                  std::to_string(c.mBytes.size()) + " bytes -> " + std::to_string(c.mBytes.size()) +
                  " bytes, 0.0% saved");
    EXPECT_EQ(ReadText(file), c.mBytes);
    EXPECT_FALSE(std::filesystem::exists(file + ".BAK"));

    result = RunCli({"--json", file});
    EXPECT_EQ(result.mStatus, 2);
    // The path goes into the expected JSON unescaped, so folder and case names must hold no quotes
    // or backslashes.
    EXPECT_EQ(LineList(result.mOut).front(),
              "{\"schema\": 1, \"path\": \"" + file +
                  "\", \"before\": " + std::to_string(c.mBytes.size()) +
                  ", \"after\": " + std::to_string(c.mBytes.size()) +
                  ", \"status\": \"unreadable\", \"reason\": \"" + c.mReason + "\"}");
    std::filesystem::remove(file);
  }
  // Checked after all the runs: an unreadable file adds nothing to the stored total.
  EXPECT_EQ(Stored(kPrefBytesSaved), 0);
}

TEST_F(CliTest, ANamedPathThatIsSkippedSaysSoAndFilesInFoldersAreCounted) {
  const std::string notes = MakeFileWith("notes.txt", "text");
  const std::string backup = MakeFileWith("x.gif.BAK", mGif);
  const std::string nested = Files() + "/nested";
  // The folder is not empty, but its only GIF lies one level further down, which a scan without -r
  // does not reach.
  std::filesystem::create_directories(nested + "/sub");
  MakeFileWith("nested/sub/deep.gif", mGif);
  const struct {
    std::string mPath;
    const char* mReason;
  } cases[] = {
      {notes, "not a GIF by its name (it does not end in .gif)"},
      {backup, "a backup (.BAK) is never optimised"},
      {nested, "the folder holds no files (subfolders are not scanned)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPath);
    CliResult result = RunCli({c.mPath});
    // A skipped path is no failure, unlike an unreadable file, which gives 2.
    EXPECT_EQ(result.mStatus, 0);
    EXPECT_EQ(result.mErr, "trimwise-cli: " + c.mPath + ": skipped: " + c.mReason + "\n");
    // Skipped files stay out of the totals: notes.txt holds 4 bytes, yet both sizes are 0.
    EXPECT_EQ(result.mOut,
              "Summary: 0 made smaller, 0 unchanged, 0 unreadable, 0 failed, 1 skipped; 0 bytes "
              "-> 0 bytes, 0.0% saved\n");
    result = RunCli({"--json", c.mPath});
    EXPECT_EQ(LineList(result.mOut).front(), "{\"schema\": 1, \"path\": \"" + c.mPath +
                                                 "\", \"status\": \"skipped\", \"reason\": \"" +
                                                 c.mReason + "\"}");
  }
  // mGif is a picture the optimiser can shrink, so equal bytes show that it was never processed.
  EXPECT_EQ(ReadText(backup), mGif);
  EXPECT_EQ(ReadText(nested + "/sub/deep.gif"), mGif);

  // Inside a scanned folder the same files are counted, and listed with --verbose.
  const std::string gif = MakeFileWith("y.gif", UnchangedGif());
  CliResult result = RunCli({Files()});
  EXPECT_EQ(result.mStatus, 0);
  EXPECT_EQ(result.mErr, "");
  // The two skipped are notes.txt and x.gif.BAK; the folder "nested" is not counted.
  EXPECT_EQ(LineList(result.mOut),
            (std::vector<std::string>{gif + ": 35 bytes, unchanged",
                                      "Summary: 0 made smaller, 1 unchanged, 0 unreadable, 0 "
                                      "failed, 2 skipped; 35 bytes -> 35 bytes, 0.0% saved"}));
  result = RunCli({"--verbose", Files()});
  // Takes the reasons by index, so the first two cases must keep their places. The messages come
  // in name order, notes.txt before x.gif.BAK.
  EXPECT_EQ(result.mErr, "trimwise-cli: " + notes + ": skipped: " + cases[0].mReason +
                             "\ntrimwise-cli: " + backup + ": skipped: " + cases[1].mReason + "\n");
}

TEST_F(CliTest, AFoldersFilesAreOptimisedAndReportedInNameOrder) {
  const std::vector<std::string> created = {"b.gif", "a.gif",   "C.gif", "10.gif",
                                            "2.gif", "a b.gif", "B.gif", "_.gif"};
  for (const std::string& name : created) MakeFileWith(name, UnchangedGif());
  // Names sort by byte value: digits, capitals, underscore, small letters. "10.gif" precedes
  // "2.gif" because '1' is below '2', and "a b.gif" precedes "a.gif" because a space is below a
  // dot.
  const std::vector<std::string> sorted = {"10.gif", "2.gif",   "B.gif", "C.gif",
                                           "_.gif",  "a b.gif", "a.gif", "b.gif"};
  // With four jobs files may finish in another order, which must not show in the report.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const CliResult result = RunCli({"--quiet", "--json", "--jobs", jobs, Files()});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    std::vector<std::string> order;
    for (const std::string& line : LineList(result.mOut)) {
      // Lines without a path in the folder, such as a summary, are passed over. The name runs from
      // after the slash to the closing quote, so one with a space stays whole.
      const size_t start = line.find(Files() + "/");
      if (start != std::string::npos) {
        const size_t begin = start + Files().size() + 1;
        order.push_back(line.substr(begin, line.find('"', begin) - begin));
      }
    }
    EXPECT_EQ(order, sorted);
  }
}

TEST_F(CliTest, TheSummaryGivesSizesInHumanUnits) {
  // CommentedGif(n) holds 38 + n + n/255 (rounded up) bytes and becomes 43.
  const struct {
    size_t mComment;
    // Units are powers of 1000: a comment of 610000 gives 38 + 610000 + 2393 = 612431 bytes, shown
    // as 612 kB. The percentage is rounded, so 100.0% appears although 43 bytes remain.
    const char* mSizes;
  } cases[] = {
      {900, "942 bytes -> 43 bytes, 95.4% saved"},   {1000, "1.0 kB -> 43 bytes, 95.9% saved"},
      {9500, "9.6 kB -> 43 bytes, 99.6% saved"},     {610000, "612 kB -> 43 bytes, 100.0% saved"},
      {1400000, "1.4 MB -> 43 bytes, 100.0% saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mComment);
    const std::string file = MakeFileWith("c.gif", CommentedGif(c.mComment));
    const CliResult result = RunCli({"--no-backup", "--force", file});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    EXPECT_EQ(LineList(result.mOut).back(),
              std::string("Summary: 1 made smaller, 0 unchanged, 0 unreadable, 0 failed, 0 "
                          "skipped; ") +
                  c.mSizes);
  }
}

}  // namespace
