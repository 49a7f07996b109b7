// trimwise-cli's record of optimised files, its dry runs and its verbose
// report, run as a program; the record is read back with Python's sqlite3
// and the digests checked with sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "mizerprefs.h"

namespace fs = std::filesystem;

namespace {

// Adds to CliTest two independent views of what a run leaves behind: the record's rows next to
// what sha256sum says of the files, and a snapshot of the whole test folder to show that nothing
// changed.
class RecordTest : public CliTest {
 protected:
  std::string RecordPath() const { return mRoot + "/data/Tanager/optimised.sqlite3"; }

  // Runs a shell command and returns what it printed.
  std::string Shell(const std::string& inCommand) {
    // The output file lies in the test's folder and Snapshot does not skip it, so a call between
    // two snapshots would make them differ.
    const std::string out = mRoot + "/shell.out";
    EXPECT_EQ(std::system((inCommand + " > '" + out + "'").c_str()), 0) << inCommand;
    return ReadText(out);
  }
  // The record as Python's sqlite3 reads it: "digest size" lines, sorted.
  std::set<std::string> RecordRows() {
    // The script stands in single quotes for the shell and therefore uses double quotes inside.
    // The record's path reaches it as an argument and is not pasted into the code.
    return Lines(
        Shell("python3 -c 'import sqlite3,sys\n"
              "for d,s in sqlite3.connect(sys.argv[1]).execute("
              "\"select sha256, size from optimised\"): print(d.hex(), s)' '" +
              RecordPath() + "'"));
  }
  // The same for files, with the digest that sha256sum gives.
  std::set<std::string> RowsOf(const std::vector<std::string>& inFiles) {
    std::set<std::string> rows;
    for (const std::string& file : inFiles) {
      const std::string sum = Shell("sha256sum '" + file + "'");
      // sha256sum prints 64 hex digits and then the name. The digits and the size form the same
      // text that RecordRows prints, so the two sets compare directly. Files with equal bytes give
      // one row.
      rows.insert(sum.substr(0, 64) + " " + std::to_string(SizeOf(file)));
    }
    return rows;
  }
  // Every file and folder under the test's folder, a file with its size and
  // the hash of its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(mRoot)) {
      const std::string path = entry.path();
      // Searching backwards from position 0 can match at the very start alone, so this is a test
      // for a prefix.
      if (path.rfind(mRoot + "/std", 0) == 0) continue;  // the tool's own input and output
      // Folders get a marker of their own, so one that is made or removed shows up as well. Times
      // of change are not part of the snapshot.
      const std::string bytes = entry.is_regular_file() ? ReadText(path) : "";
      files[path] = entry.is_regular_file() ? std::to_string(bytes.size()) + " " +
                                                  std::to_string(std::hash<std::string>()(bytes))
                                            : "<folder>";
    }
    return files;
  }
};

// The first run shrinks two files and leaves same.gif as it was, and what it wrote goes into the
// record. The second run must recognise those two by the record, while same.gif, which was not
// written, goes through the optimiser again and is reported as unchanged.
TEST_F(RecordTest, ARerunLeavesWhatTrimwiseWroteAloneUnlessForced) {
  const std::string small = MakeFileWith("small.gif", mGif);
  const std::string animation = Files() + "/animation.gif";
  fs::copy_file(TRIMWISE_CORPUS "/conformance/high-color.gif", animation);
  const std::string same = MakeFileWith("same.gif", UnchangedGif());
  CliResult result = RunCli({Files()});
  ASSERT_EQ(result.mStatus, 0) << result.mErr;
  // The corpus file has 4306 bytes, so a smaller size proves that it was rewritten before the
  // record is looked at.
  ASSERT_LT(SizeOf(animation), 4306u);
  // What was written is in the record, as sha256sum sees the files.
  EXPECT_EQ(RecordRows(), RowsOf({animation, small}));
  // Both are kept from before the second run, to show that it changes neither the file's bytes nor
  // the stored total.
  const std::string written = ReadText(animation);
  const int64_t saved = Stored(kPrefBytesSaved);

  result = RunCli({Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  // The files come in the order of their paths. The two that are already optimised count among the
  // skipped too, and their sizes stand on both sides of the arrow, so the saving is 0.0%.
  EXPECT_EQ(LineList(result.mOut),
            (std::vector<std::string>{
                animation + ": " + std::to_string(written.size()) +
                    " bytes, already optimised by Trimwise",
                same + ": 35 bytes, unchanged", small + ": 43 bytes, already optimised by Trimwise",
                "Summary: 0 made smaller, 1 unchanged, 2 already optimised, 0 unreadable, 0 "
                "failed, 2 skipped; 1.2 kB -> 1.2 kB, 0.0% saved"}));
  EXPECT_EQ(ReadText(animation), written);
  EXPECT_EQ(Stored(kPrefBytesSaved), saved);
  // The log keeps its own form: a file left alone is an unchanged file.
  EXPECT_NE(ReadText(LogPath()).find(" File: \"" + small + "\" \n    File Unchanged.\n"),
            std::string::npos);
  result = RunCli({"--json", small});
  EXPECT_EQ(LineList(result.mOut).front(),
            "{\"schema\": 1, \"path\": \"" + small +
                "\", \"before\": 43, \"after\": 43, \"status\": \"already_optimised\"}");

  // --force hands them to the optimiser again.
  result = RunCli({"--force", small});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  // The wording is the proof: "unchanged" means that the optimiser tried and found nothing below
  // 43 bytes, where the record would have answered "already optimised by Trimwise".
  EXPECT_EQ(LineList(result.mOut).front(), small + ": 43 bytes, unchanged");
}

// Each case puts a damaged file where the record belongs and then optimises one file. The run must
// succeed with a single warning and leave a new record that holds just that file.
TEST_F(RecordTest, ADamagedRecordIsStartedAfreshWithOneWarning) {
  const struct {
    const char* mName;
    std::function<void()> mDamage;
  } cases[] = {
      {"not a database",
       [&] { std::ofstream(RecordPath(), std::ios::binary) << std::string(3000, 'x'); }},
      {"cut short",
       [&] {
         // A real record of several files, its pages cut in the middle.
         std::vector<std::string> args{"--no-backup"};
         // Forty files with comments of different lengths fill the record, so that cutting it in
         // half loses real content. The size check below makes sure that it is larger than 4096
         // bytes.
         for (int i = 0; i < 40; ++i) {
           const std::string name = std::to_string(i) + ".gif";
           args.push_back(MakeFileWith(name, CommentedGif(size_t(100 + i))));
         }
         // A failing ASSERT leaves this lambda and not the test, so the steps after mDamage()
         // still run and the failure is reported along with theirs.
         ASSERT_EQ(RunCli(args).mStatus, 0);
         const std::string bytes = ReadText(RecordPath());
         ASSERT_GT(bytes.size(), 4096u);
         // Half of the real bytes stay, followed by 100 bytes of FF. The file still begins as a
         // database, unlike the one in the first case.
         std::ofstream(RecordPath(), std::ios::binary | std::ios::trunc)
             << bytes.substr(0, bytes.size() / 2) << std::string(100, '\xff');
         // SQLite may keep pages in a write-ahead log beside the database. Without removing it,
         // the damaged file could be read together with good pages. Removing a file that does not
         // exist is no error here.
         for (const char* suffix : {"-wal", "-shm"}) fs::remove(RecordPath() + suffix);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // The data folder is emptied and made again for each case. The folder has to exist before
    // mDamage, as opening an output stream creates no folders.
    fs::remove_all(mRoot + "/data");
    fs::create_directories(mRoot + "/data/Tanager");
    c.mDamage();
    // Written after the damage and anew for each case, because the run before has already shrunk
    // the file of this name.
    const std::string file = MakeFileWith("small.gif", mGif);
    // Several jobs are allowed although there is one file, and the exact text of mErr shows that
    // the warning is still given once.
    const CliResult result = RunCli({"--jobs", "3", file});
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    EXPECT_EQ(result.mErr,
              "trimwise-cli: Record of optimised files: the record of optimised "
              "files at " +
                  RecordPath() + " was damaged and has been started afresh\n");
    EXPECT_EQ(LineList(result.mOut).front(), SmallerLine(file, uint32_t(mGif.size())));
    // None of the rows of the forty earlier files may survive: the new record starts empty and
    // gets this one row.
    EXPECT_EQ(RecordRows(), RowsOf({file}));
  }
}

// A folder at the record's path makes opening it fail, which is a different case from damage:
// nothing is started afresh, the files are optimised without a record, and the status stays 0.
TEST_F(RecordTest, ARecordThatCannotBeUsedWarnsOnceAndTheRunGoesOn) {
  fs::create_directories(RecordPath());  // a folder in its place
  const std::string a = MakeFileWith("a.gif", mGif);
  const std::string b = MakeFileWith("b.gif", CommentedGif(500));
  // Two files on two jobs meet the same unusable record, yet the expected text holds one warning
  // and not one for each file.
  const CliResult result = RunCli({"--jobs", "2", a, b});
  EXPECT_EQ(result.mStatus, 0);
  EXPECT_EQ(result.mErr,
            "trimwise-cli: Record of optimised files: the record of optimised files "
            "at " +
                RecordPath() +
                " cannot be used (unable to open database file); every file is "
                "optimised\n");
  EXPECT_EQ(SizeOf(a), 43u);
  EXPECT_EQ(SizeOf(b), 43u);
  // The folder must still be there: what stands in the record's place and is no damaged database
  // is not cleared away.
  EXPECT_TRUE(fs::is_directory(RecordPath()));
}

// Two programs with four jobs each write to the same record at the same time. No row may be lost
// and neither program may fail because the other holds the database.
TEST_F(RecordTest, SeveralJobsAndTwoProgramsAtOnceShareOneRecord) {
  std::vector<std::string> files;
  for (const char* folder : {"one", "two"}) {
    fs::create_directory(Files() + "/" + folder);
    for (int i = 0; i < 16; ++i) {
      // The numbers are 300, 307 and so on up to 405 in one folder, and 301 to 406 in the other.
      // They never meet, so the 32 originals all differ.
      files.push_back(MakeFileWith(std::string(folder) + "/" + std::to_string(i) + ".gif",
                                   CommentedGif(size_t(300 + 7 * i + (folder[0] == 't' ? 1 : 0)))));
    }
  }
  // Each copy of the file name list keeps its own output apart.
  const std::string cli = "'" + kCli + "' --no-backup --no-log --jobs 4 ";
  // The first program runs in the background while the second runs in front. s keeps the second's
  // status, and wait gives the first's. The line ends with 0 when both did: a failed first stops
  // at &&, and a failed second comes out through exit.
  EXPECT_EQ(std::system((cli + Files() + "/one > " + mRoot + "/one.out 2>&1 & " + cli + Files() +
                         "/two > " + mRoot + "/two.out 2>&1; s=$?; wait $! && exit $s")
                            .c_str()),
            0)
      << ReadText(mRoot + "/one.out") << ReadText(mRoot + "/two.out");
  for (const std::string& file : files) EXPECT_EQ(SizeOf(file), 43u) << file;
  EXPECT_EQ(RecordRows(), RowsOf(files));
  // Each file is known: the two folders together are left alone.
  const CliResult result = RunCli({"--json", "--jobs", "4", Files() + "/one", Files() + "/two"});
  // Sixteen files in each of two folders make 32, so a single row lost above would lower this
  // count.
  EXPECT_NE(result.mOut.find("\"already_optimised\": 32,"), std::string::npos) << result.mOut;
}

// The same folder is run dry twice and then for real, in that order, since the real run changes
// the files. The dry run must give the same status, errors and file lines as the real one.
TEST_F(RecordTest, ADryRunReportsWhatARunWouldDoAndWritesNothing) {
  MakeFileWith("small.gif", mGif);
  MakeFileWith("same.gif", UnchangedGif());
  MakeFileWith("broken.gif", "GIF89a");
  fs::copy_file(TRIMWISE_CORPUS "/conformance/high-color.gif", Files() + "/picture.gif");
  Store(kPrefBytesSaved, 7);
  // Taken after the total is stored, so the settings file belongs to the state that must not
  // change.
  const std::map<std::string, std::string> before = Snapshot();

  const CliResult dry = RunCli({"--dry-run", Files()});
  const CliResult dryJson = RunCli({"-n", "--json", "--verbose", "--jobs", "2", Files()});
  EXPECT_EQ(Snapshot(), before);  // no file, backup, log, record or total changed

  const CliResult real = RunCli({Files()});
  EXPECT_EQ(dry.mStatus, real.mStatus);
  EXPECT_EQ(dry.mErr, real.mErr);
  // The part before the summary must match to the letter. The summary is compared apart, as the
  // dry run adds a remark at its end.
  EXPECT_EQ(dry.mOut.substr(0, dry.mOut.find("Summary")),
            real.mOut.substr(0, real.mOut.find("Summary")));
  const std::string realSummary = LineList(real.mOut).back();
  EXPECT_EQ(LineList(dry.mOut).back(), realSummary + " (dry run: nothing was written)");
  // The two are small.gif and picture.gif. The second dry run also shows that --json, --verbose
  // and two jobs bring no writing with them.
  EXPECT_NE(LineList(dryJson.mOut).back().find("\"smaller\": 2,"), std::string::npos);
  EXPECT_NE(LineList(dryJson.mOut).back().find("\"dry_run\": true"), std::string::npos);
  // Guards the comparison above: if Snapshot missed what a run writes, the dry runs would pass
  // without proving anything.
  EXPECT_NE(Snapshot(), before);  // while the real run changed them
}

// Covers the three outcomes a strategy line can tell: a winner that depends on the picture, no
// winner, and repack winning by a byte. It is a dry run, so the files keep their sizes for the
// last call.
TEST_F(RecordTest, VerboseGivesEachStrategysSizeAndTheOneKept) {
  const std::string small = MakeFileWith("small.gif", mGif);
  const std::string same = MakeFileWith("same.gif", UnchangedGif());
  const std::string picture = Files() + "/picture.gif";
  fs::copy_file(TRIMWISE_CORPUS "/conformance/high-color.gif", picture);
  const CliResult result = RunCli({"--verbose", "--dry-run", Files()});
  ASSERT_EQ(result.mStatus, 0) << result.mErr;
  const std::vector<std::string> lines = LineList(result.mOut);
  // Two lines for each of the three files and the summary make 7. The files come as picture, same
  // and small, so their strategies are at 1, 3 and 5.
  ASSERT_EQ(lines.size(), 7u) << result.mOut;
  // Each file's line is followed by its strategies; the kept one's size is the new size.
  const auto sizes = [](const std::string& inLine, uint32_t* outFull, uint32_t* outRepack) {
    // sscanf returns how many numbers it read, so 2 means that both sizes were there. The text
    // after the second number is not covered by that count and is checked by the searches below.
    return std::sscanf(inLine.c_str(), "  full strategy: %u bytes, repack: %u bytes;", outFull,
                       outRepack) == 2;
  };
  uint32_t full = 0, repack = 0;
  ASSERT_TRUE(sizes(lines[1], &full, &repack)) << lines[1];
  // Skips the three characters of the arrow and its blank. stoul then stops at the first character
  // that is no digit, so the rest of the line does no harm.
  const uint32_t pictureAfter = std::stoul(lines[0].substr(lines[0].find("-> ") + 3));
  const bool repackKept = lines[1].find("; kept repack") != std::string::npos;
  EXPECT_TRUE(repackKept || lines[1].find("; kept full") != std::string::npos) << lines[1];
  // The name of the kept strategy and the new size are told on two lines, and this ties them
  // together whichever strategy wins.
  EXPECT_EQ(repackKept ? repack : full, pictureAfter);
  EXPECT_EQ(lines[2], same + ": 35 bytes, unchanged");
  ASSERT_TRUE(sizes(lines[3], &full, &repack)) << lines[3];
  // Equal to the original is not enough to replace it: both sizes may be 35 and the file still
  // counts as unchanged.
  EXPECT_GE(full, 35u);
  EXPECT_GE(repack, 35u);
  EXPECT_NE(lines[3].find("; neither is smaller than 35 bytes"), std::string::npos);
  EXPECT_EQ(lines[4], small + ": 1042 -> 43 bytes, 95.9% saved");
  // Both strategies beat 1042 bytes, and the smaller one is kept: 43 against 44. That is a saving
  // of 999 bytes, or 95.9%.
  EXPECT_EQ(lines[5], "  full strategy: 44 bytes, repack: 43 bytes; kept repack");

  const CliResult json = RunCli({"--verbose", "--json", "--dry-run", small});
  EXPECT_EQ(LineList(json.mOut).front(),
            "{\"schema\": 1, \"path\": \"" + small +
                "\", \"before\": 1042, \"after\": 43, \"status\": \"smaller\", \"full\": 44, "
                "\"repack\": 43, \"kept\": \"repack\"}");
}

}  // namespace

namespace {

// A file written losslessly is known to lossless runs and may still be
// optimised at a lossy level; --json tells the quality each file met.
TEST_F(RecordTest, TheRecordKnowsTheQualityAFileWasWrittenWith) {
  // The calls below all work on this one file, each on what the one before left behind, so their
  // order is part of the test.
  const std::string animation = Files() + "/animation.gif";
  fs::copy_file(TRIMWISE_CORPUS "/conformance/255-codes.gif", animation);
  // Runs the tool on the file with the given options and returns the file's JSON line. The empty
  // string for no output makes the searches below fail with a message instead of reading past an
  // empty list.
  const auto status = [&](const std::vector<std::string>& inArgs) {
    std::vector<std::string> args{"--json", "--no-backup"};
    args.insert(args.end(), inArgs.begin(), inArgs.end());
    args.push_back(animation);
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    const std::vector<std::string> lines = LineList(result.mOut);
    return lines.empty() ? std::string() : lines.front();
  };
  const auto has = [](const std::string& inLine, const std::string& inText) {
    return inLine.find(inText) != std::string::npos;
  };
  std::string line = status({"--lossless"});
  EXPECT_TRUE(has(line, "\"status\": \"smaller\", \"quality\": \"lossless\"")) << line;
  line = status({"--lossless"});
  EXPECT_TRUE(has(line, "\"status\": \"already_optimised\", \"quality\": \"lossless\"")) << line;
  line = status({"--lossless", "--force"});
  EXPECT_TRUE(has(line, "\"quality\": \"lossless\"")) << line;
  // The quality is the same as in the record, so without --force this run would have been answered
  // from it like the one before.
  EXPECT_FALSE(has(line, "already_optimised")) << line;
  line = status({"--quality", "low"});
  EXPECT_TRUE(has(line, "\"quality\": \"low\"")) << line;
  // The record knows the file as lossless, which does not settle a lossy run: the file goes to the
  // optimiser again.
  EXPECT_FALSE(has(line, "already_optimised")) << line;
  line = status({"--colors", "16", "--tolerance", "0"});
  // Two of the values were given. The other two appear with their defaults, so the text names the
  // complete set that was used.
  EXPECT_TRUE(has(line, "\"quality\": \"colors=16,tolerance=0,snap=1,swaps=1\"")) << line;
}

// The stored quality settings take only their own ranges.
TEST_F(RecordTest, QualitySettingsAreStoredWithinTheirRanges) {
  // The limits are tried from both sides: 2 colours are accepted but 1 and 257 are not, and a
  // tolerance of 0 is accepted but 256 is not.
  const struct {
    const char* mEntry;
    int mStatus;
  } cases[] = {{"LOSSLESS=1", 0},    {"LOSSLESS=2", 1}, {"QUALITY=2", 0},  {"QUALITY=3", 1},
               {"COLORS=2", 0},      {"COLORS=1", 1},   {"COLORS=257", 1}, {"TOLERANCE=0", 0},
               {"TOLERANCE=256", 1}, {"SNAP=0", 0},     {"SWAPS=1", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunCli({"--set", c.mEntry}).mStatus, c.mStatus) << c.mEntry;
  }
  const CliResult shown = RunCli({"--show-settings"});
  // The entries were stored one after the other in the same settings. That 1 is still here after
  // the refused 2 shows that a refused value does not replace the stored one. The same holds for
  // the colours and the tolerance below.
  EXPECT_NE(shown.mOut.find("LOSSLESS=1"), std::string::npos) << shown.mOut;
  EXPECT_NE(shown.mOut.find("COLORS=2"), std::string::npos) << shown.mOut;
  EXPECT_NE(shown.mOut.find("TOLERANCE=0"), std::string::npos) << shown.mOut;
}

}  // namespace
