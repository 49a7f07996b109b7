// trimwise-cli over folder trees, into an output folder, keeping file times,
// drawing its progress line on a terminal and describing files, as a program
// over real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "mizerprefs.h"

namespace fs = std::filesystem;

namespace {

// A time well before any file a test writes.
constexpr struct timespec kOld = {1000000000, 0};

void SetOld(const std::string& inPath) {
  const struct timespec times[2] = {kOld, kOld};
  ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0) << inPath;
}
bool IsOld(const std::string& inPath) {
  struct stat info;
  EXPECT_EQ(::stat(inPath.c_str(), &info), 0) << inPath;
  return info.st_mtim.tv_sec == kOld.tv_sec && info.st_mtim.tv_nsec == kOld.tv_nsec;
}

class TreeTest : public CliTest {
 protected:
  std::string F(const std::string& inName) const { return Files() + "/" + inName; }
  // inText at the files folder's inName, its folders made.
  std::string Put(const std::string& inName, const std::string& inText) {
    fs::create_directories(fs::path(F(inName)).parent_path());
    return MakeFileWith(inName, inText);
  }
  // The tree of most tests: a GIF the optimiser makes smaller at each level,
  // one it cannot, an old backup, a text file, and links to a folder outside
  // and to the tree's own top.
  void MakeTree() {
    Put("top.gif", mGif);
    Put("sub/b.gif", mGif);
    Put("sub/b.gif.BAK", "an old backup");
    Put("sub/deeper/c.GIF", UnchangedGif());
    Put("sub/deeper/notes.txt", "text");
    fs::create_directories(mRoot + "/elsewhere");
    std::ofstream(mRoot + "/elsewhere/x.gif", std::ios::binary) << mGif;
    fs::create_directory_symlink(mRoot + "/elsewhere", F("link"));
    fs::create_directory_symlink("..", F("sub/up"));
  }
  // The lines of standard output that tell of files, in order.
  static std::vector<std::string> FileLines(const std::string& inOut) {
    std::vector<std::string> lines = LineList(inOut);
    if (!lines.empty() && lines.back().rfind("Summary:", 0) == 0) lines.pop_back();
    return lines;
  }
};

TEST_F(TreeTest, FoldersAreWalkedToAnyDepthOnlyWhenAsked) {
  MakeTree();
  const uint32_t size = uint32_t(mGif.size());
  // One level: the design's default.
  CliResult result = RunCli({"--no-backup", Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(FileLines(result.mOut), (std::vector<std::string>{SmallerLine(F("top.gif"), size)}));
  EXPECT_EQ(ReadText(F("sub/b.gif")), mGif);

  // To any depth: a folder's files in name order, then its folders; the
  // backup and the text file only counted; no link followed.
  Put("top.gif", mGif);
  result = RunCli({"-r", Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mErr, "");
  EXPECT_EQ(
      FileLines(result.mOut),
      (std::vector<std::string>{SmallerLine(F("top.gif"), size), SmallerLine(F("sub/b.gif"), size),
                                F("sub/deeper/c.GIF") + ": 35 bytes, unchanged"}));
  EXPECT_NE(result.mOut.find("2 made smaller, 1 unchanged, 0 unreadable, 0 failed, 4 skipped"),
            std::string::npos)
      << result.mOut;
  EXPECT_EQ(ReadText(F("sub/b.gif.BAK")), "an old backup");
  EXPECT_EQ(ReadText(mRoot + "/elsewhere/x.gif"), mGif);

  // --verbose tells what was passed over; --follow follows the links, and
  // the tree reached again through its own link is walked once.
  result = RunCli({"-r", "--follow", "-v", "--force", Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_NE(result.mOut.find(SmallerLine(F("link/x.gif"), size)), std::string::npos) << result.mOut;
  EXPECT_LT(SizeOf(mRoot + "/elsewhere/x.gif"), size);
  const std::set<std::string> errors = Lines(result.mErr);
  EXPECT_EQ(errors.count("trimwise-cli: " + F("sub/up") +
                         ": skipped: the folder has been walked "
                         "already"),
            1u)
      << result.mErr;
  EXPECT_EQ(errors.count("trimwise-cli: " + F("sub/b.gif.BAK") +
                         ": skipped: a backup (.BAK) is never optimised"),
            1u)
      << result.mErr;
  const CliResult unfollowed = RunCli({"-r", "-v", Files()});
  EXPECT_EQ(Lines(unfollowed.mErr)
                .count("trimwise-cli: " + F("link") +
                       ": skipped: a link to a folder is not followed "
                       "(--follow follows it)"),
            1u)
      << unfollowed.mErr;
}

TEST_F(TreeTest, AnOutputFolderMirrorsTheTreeAndTheInputsStayAsTheyAre) {
  MakeTree();
  ASSERT_EQ(::chmod(F("sub/b.gif").c_str(), 0640), 0);
  for (const char* name : {"top.gif", "sub/b.gif", "sub/deeper/c.GIF"}) SetOld(F(name));
  // The output folder inside the tree is never taken as input.
  const std::string out = F("out");
  const CliResult result = RunCli({"-r", "-o", out, Files()});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  // An absolute input is mirrored below its root.
  const std::string mirrored = out + Files();
  const uint32_t size = uint32_t(mGif.size());
  EXPECT_EQ(FileLines(result.mOut),
            (std::vector<std::string>{
                F("top.gif") + ": " + std::to_string(size) + " -> " +
                    std::to_string(SizeOf(mirrored + "/top.gif")) + " bytes, " +
                    Percent(size - SizeOf(mirrored + "/top.gif"), size) + "% saved",
                F("sub/b.gif") + ": " + std::to_string(size) + " -> " +
                    std::to_string(SizeOf(mirrored + "/sub/b.gif")) + " bytes, " +
                    Percent(size - SizeOf(mirrored + "/sub/b.gif"), size) + "% saved",
                F("sub/deeper/c.GIF") + ": 35 bytes, unchanged"}));
  // The inputs keep their bytes and times, and nothing is backed up.
  for (const char* name : {"top.gif", "sub/b.gif"}) {
    EXPECT_EQ(ReadText(F(name)), mGif) << name;
    EXPECT_TRUE(IsOld(F(name))) << name;
    EXPECT_FALSE(fs::exists(mirrored + "/" + name + ".BAK")) << name;
    EXPECT_LT(SizeOf(mirrored + "/" + name), size) << name;
    EXPECT_FALSE(IsOld(mirrored + "/" + name)) << name << ": an optimised file is new";
    EXPECT_EQ(std::system(("gifsicle --info '" + mirrored + "/" + name + "' > /dev/null").c_str()),
              0);
  }
  EXPECT_FALSE(fs::exists(F("top.gif.BAK")));
  EXPECT_EQ(ReadText(F("sub/b.gif.BAK")), "an old backup");
  // A file not made smaller is copied as it is, its time too; the copies
  // keep their files' modes; backups and other files are not copied.
  EXPECT_EQ(ReadText(mirrored + "/sub/deeper/c.GIF"), UnchangedGif());
  EXPECT_TRUE(IsOld(mirrored + "/sub/deeper/c.GIF"));
  struct stat info;
  ASSERT_EQ(::stat((mirrored + "/sub/b.gif").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(mirrored + "/sub/b.gif.BAK"));
  EXPECT_FALSE(fs::exists(mirrored + "/sub/deeper/notes.txt"));
  EXPECT_FALSE(fs::exists(mirrored + "/out")) << "the output folder was walked";

  // Run again: what the record knows is copied as it is, and an output
  // written before is replaced.
  std::ofstream(mirrored + "/top.gif", std::ios::binary) << "stale";
  const CliResult again = RunCli({"-o", out, F("top.gif"), mirrored + "/sub/b.gif"});
  EXPECT_EQ(again.mStatus, 0) << again.mErr;
  EXPECT_LT(SizeOf(mirrored + "/top.gif"), size);
  const std::string copied = out + mirrored + "/sub/b.gif";
  EXPECT_EQ(FileLines(again.mOut)[1], mirrored + "/sub/b.gif: " + std::to_string(SizeOf(copied)) +
                                          " bytes, already optimised by Trimwise");
  EXPECT_EQ(ReadText(copied), ReadText(mirrored + "/sub/b.gif"));

  // Without -r a folder's own files go to the output, one level deep.
  const std::string flat = F("flat");
  ASSERT_EQ(RunCli({"-o", flat, F("sub")}).mStatus, 0);
  EXPECT_EQ(ReadText(flat + Files() + "/sub/b.gif"), ReadText(mirrored + "/sub/b.gif"));
  EXPECT_FALSE(fs::exists(flat + Files() + "/sub/deeper"));
}

TEST_F(TreeTest, AnOutputNeverOverwritesAnInputNorGoesThroughALink) {
  Put("a.gif", mGif);
  Put("sub/a.gif", mGif);
  fs::create_directories(mRoot + "/elsewhere");
  fs::create_directories(F("out"));
  fs::create_directory_symlink(mRoot + "/elsewhere", F("out/pics"));
  Put("pics/p.gif", mGif);
  mWorkingFolder = Files();
  const struct {
    std::vector<std::string> mArgs;
    std::string mErr;
  } cases[] = {
      // The file itself.
      {{"-o", ".", "a.gif"},
       "trimwise-cli: a.gif: not replaced, as its output would overwrite an input of this run; "
       "left as it is\n"},
      // A file named in the same run.
      {{"-o", "sub", "a.gif", "sub/a.gif"},
       "trimwise-cli: a.gif: not replaced, as its output would overwrite an input of this run; "
       "left as it is\n"},
      {{"-o", "out", "../files/a.gif"},
       "trimwise-cli: ../files/a.gif: a path through \"..\" has no place in the output folder\n"},
      {{"-o", "out", "pics/p.gif"},
       "trimwise-cli: pics/p.gif: a link stands where its output folder goes\n"},
  };
  for (const auto& c : cases) {
    const CliResult result = RunCli(c.mArgs);
    EXPECT_EQ(result.mStatus, 2) << c.mArgs[1];
    EXPECT_EQ(result.mErr, c.mErr) << c.mArgs[1];
    EXPECT_EQ(ReadText(F("a.gif")), mGif) << c.mArgs[1];
    EXPECT_EQ(ReadText(F("sub/a.gif")), mGif) << c.mArgs[1];
    EXPECT_TRUE(fs::is_empty(mRoot + "/elsewhere")) << c.mArgs[1];
  }
  // The second file of the second case went where it belongs.
  EXPECT_LT(SizeOf(F("sub/sub/a.gif")), mGif.size());

  // A dry run makes no folder and writes nothing.
  const CliResult dry = RunCli({"-n", "-r", "-o", "new", "a.gif", "sub"});
  EXPECT_EQ(dry.mStatus, 0) << dry.mErr;
  EXPECT_FALSE(fs::exists(F("new")));
  EXPECT_EQ(FileLines(dry.mOut).size(), 3u) << dry.mOut;
}

TEST_F(TreeTest, BackupsKeepTheOriginalsTimeAndOptimisedFilesWhenAsked) {
  const struct {
    std::vector<std::string> mArgs;
    uint32_t mStored;  // KEEPTIMES, 2 for none stored
    bool mKept;
  } cases[] = {
      {{}, 2, false},
      {{"--keep-times"}, 2, true},
      {{}, 1, true},
      {{"--new-times"}, 1, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(mRoot + "/config");
    if (c.mStored != 2) Store(kPrefKeepTimes, c.mStored);
    const std::string file = Put("a.gif", mGif);
    fs::remove(file + ".BAK");
    SetOld(file);
    std::vector<std::string> args = c.mArgs;
    args.push_back(file);
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    ASSERT_LT(SizeOf(file), mGif.size());
    EXPECT_TRUE(IsOld(file + ".BAK")) << "a backup keeps the time, as a copy does";
    EXPECT_EQ(IsOld(file), c.mKept) << c.mStored << " " << (c.mArgs.empty() ? "" : c.mArgs[0]);
  }
}

// Standard error on a terminal of the test's own.
class ProgressTest : public TreeTest {
 protected:
  // Runs with standard error on a new terminal; what the terminal showed.
  CliResult RunOnTerminal(const std::vector<std::string>& inArgs) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    mErrorFd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(mErrorFd, 0);
    std::string shown;
    CliResult result = RunCli(inArgs, "", -1, [&](pid_t) {
      // Only the program holds the terminal now: its end is the end of what it shows.
      ::close(mErrorFd);
      char buffer[4096];
      for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0 || errno == EINTR;) {
        if (got > 0) shown.append(buffer, size_t(got));
      }
    });
    ::close(master);
    mErrorFd = -1;
    result.mErr = shown;
    return result;
  }
};

TEST_F(ProgressTest, ALineOnTheTerminalUnlessQuietOrJson) {
  for (const char* name : {"a.gif", "b.gif", "c.gif"}) Put(std::string("flat/") + name, mGif);
  Put("tree/one.gif", mGif);
  Put("tree/deep/two.gif", mGif);
  CliResult result = RunOnTerminal({"--no-backup", "-j", "1", F("flat")});
  EXPECT_EQ(result.mStatus, 0);
  // Drawn in place from the first file on, cleared at the end; the file in
  // progress is shown.
  EXPECT_EQ(result.mErr.rfind("\r\033[Kfile 1 of 3 [....................] 0 bytes saved  ", 0), 0u)
      << result.mErr;
  EXPECT_NE(result.mErr.find("flat/a.gif"), std::string::npos) << "the name, shortened";
  EXPECT_EQ(result.mErr.substr(result.mErr.size() - 4), "\r\033[K");
  EXPECT_EQ(result.mErr.find('\n'), std::string::npos) << "the line never moves on";
  // Folders walked count their files: the count is complete, or still going.
  result = RunOnTerminal({"--no-backup", "-r", F("tree")});
  EXPECT_EQ(result.mStatus, 0);
  const std::string first = "\r\033[Kfile 1 of ";
  ASSERT_EQ(result.mErr.rfind(first, 0), 0u) << result.mErr;
  const std::string count = result.mErr.substr(first.size(), 3);
  EXPECT_TRUE(count == "2 [" || (count[0] >= '0' && count[0] <= '2' && count.substr(1) == "+ "))
      << result.mErr;
  for (const char* quiet : {"--json", "--quiet"}) {
    Put("flat/a.gif", mGif);
    result = RunOnTerminal({quiet, F("flat/a.gif")});
    EXPECT_EQ(result.mStatus, 0) << quiet;
    EXPECT_EQ(result.mErr, "") << quiet;
  }
}

// A GIF of two frames with every block --info tells, made block by block.
std::string DescribedGif() {
  std::string gif("GIF89a\x01\x00\x01\x00\x81\x01\x00", 13);  // 1x1, a global table of 4
  gif += std::string(12, '\0');
  gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x03\x00\x00", 19);  // loop count 3
  gif += std::string("\x21\xfe\x0cmade by hand\x00", 16);
  gif += std::string("\x21\xff\x0bXMP DataXMP\x05hello\x00", 21);
  gif += std::string("\x21\xf9\x04\x09\x07\x00\x01\x00", 8);  // disposal 2, delay 7, transparent 1
  gif +=
      std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\xc0", 10);  // local table of 2, interlaced
  gif += std::string(6, '\0');
  gif += std::string("\x02\x02\x44\x01\x00", 5);
  gif += std::string("\x21\x01\x0c\x00\x00\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x00", 16);
  gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
  gif += std::string("\x02\x02\x44\x01\x00\x3b", 6);
  return gif;
}

TEST_F(TreeTest, InfoTellsWhatAFileHoldsAndChangesNothing) {
  const std::string file = Put("described.gif", DescribedGif());
  SetOld(file);
  CliResult result = RunCli({"--info", file});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mOut,
            file + ": GIF89a, " + std::to_string(DescribedGif().size()) +
                " bytes, screen 1 x 1, 2 frames, loop count 3\n"
                "  global colour table: 4 colours, background index 1, aspect ratio byte 0\n"
                "  comment: \"made by hand\"\n"
                "  extension: application XMP DataXMP, 5 bytes, before frame 1\n"
                "  extension: plain text, 12 bytes, before frame 2\n"
                "  frame 1: 1 x 1 at 0, 0; local table of 2 colours; interlaced; delay 0.07 s; "
                "disposal 2 (restore to background); transparent index 1; 2 bytes of image data\n"
                "  frame 2: 1 x 1 at 0, 0; global table; 2 bytes of image data\n"
                "  record: not in the record of optimised files\n");
  result = RunCli({"--info", "--json", file});
  EXPECT_EQ(result.mOut,
            "{\"schema\": 1, \"path\": \"" + file +
                "\", \"size\": " + std::to_string(DescribedGif().size()) +
                ", \"version\": \"89a\", \"screen\": {\"width\": 1, \"height\": 1}, "
                "\"global_colors\": 4, \"background\": 1, \"aspect\": 0, \"loop\": 3, "
                "\"comments\": [\"made by hand\"], \"extensions\": [{\"label\": 255, "
                "\"application\": \"XMP DataXMP\", \"data_bytes\": 5, \"before_frame\": 0}, "
                "{\"label\": 1, \"application\": null, \"data_bytes\": 12, \"before_frame\": 1}], "
                "\"frames\": [{\"left\": 0, \"top\": 0, \"width\": 1, \"height\": 1, "
                "\"local_colors\": 2, \"interlaced\": true, \"data_bytes\": 2, \"delay\": 7, "
                "\"disposal\": 2, \"transparent\": 1, \"user_input\": false}, {\"left\": 0, "
                "\"top\": 0, \"width\": 1, \"height\": 1, \"local_colors\": 0, \"interlaced\": "
                "false, \"data_bytes\": 2}], \"in_record\": false}\n");
  // Pillow reads the same file the same way.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
                         "im = Image.open(sys.argv[1])\n"
                         "assert im.n_frames == 2 and im.info[\"loop\"] == 3\n"
                         "assert im.info[\"comment\"] == b\"made by hand\"\n"
                         "assert im.info[\"duration\"] == 70 and im.disposal_method == 2' '" +
                         file + "'")
                            .c_str()),
            0);
  EXPECT_EQ(ReadText(file), DescribedGif());
  EXPECT_TRUE(IsOld(file));
  EXPECT_FALSE(fs::exists(mRoot + "/data")) << "no record and no folder made";

  // Once Trimwise wrote a file, the record knows it.
  const std::string optimised = Put("optimised.gif", mGif);
  ASSERT_EQ(RunCli({optimised}).mStatus, 0);
  EXPECT_NE(RunCli({"--info", optimised})
                .mOut.find("  record: optimised by Trimwise (its bytes "
                           "are in the record)"),
            std::string::npos);
  EXPECT_NE(RunCli({"--info", "--json", optimised + ".BAK"}).mOut.find("\"in_record\": false"),
            std::string::npos);

  // What cannot be described is said, with exit status 2.
  const std::string text = Put("notes.gif", "not a GIF at all");
  result = RunCli({"--info", text, F("missing.gif"), file});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mErr, "trimwise-cli: " + text +
                             ": not a readable GIF: it does not begin as a GIF file does\n"
                             "trimwise-cli: " +
                             F("missing.gif") + ": no such file or folder\n");
  EXPECT_EQ(result.mOut.rfind(file + ": GIF89a", 0), 0u);
  result = RunCli({"--info", "--json", F("missing.gif")});
  EXPECT_EQ(result.mStatus, 2);
  EXPECT_EQ(result.mOut,
            "{\"schema\": 1, \"path\": \"" + F("missing.gif") +
                "\", \"status\": \"failed\", \"error\": \"no such file or folder\"}\n");
}

}  // namespace
