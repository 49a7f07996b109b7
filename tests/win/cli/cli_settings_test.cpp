// trimwise-cli's stored settings: --show-settings, --set, and a machine-wide
// file that is read and never written, run as a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "mizerprefs.h"

namespace fs = std::filesystem;

namespace {

// Works with two settings files under the test's folder, a machine-wide one below etc and the
// user's below config, so that a test can tell which of them a run reads and which it writes.
class SettingsTest : public CliTest {
 protected:
  std::string MachineFile() const { return mRoot + "/etc/Tanager/Trimwise/1.x/preferences"; }
  std::string UserFile() const { return mRoot + "/config/Tanager/Trimwise/1.x/preferences"; }
  void WriteMachineFile(const std::string& inText) {
    // The stream creates the file but no folders, so the path to it is made first. Calling this
    // again replaces the whole text.
    fs::create_directories(fs::path(MachineFile()).parent_path());
    std::ofstream(MachineFile(), std::ios::binary) << inText;
  }
};

// Shows the order of precedence: an option of this run, then the machine-wide file, then the
// user's file, then the default. LOG is 1 for the user but 0 machine-wide, and 0 is shown. The
// totals are the exception: 77 from the user's file stands against the 999.
TEST_F(SettingsTest, ShowSettingsSaysWhereEachValueComesFrom) {
  WriteMachineFile("ALLOWCROP=1\nLOG=0\nBYTESSAVED=999\n");
  Store(kPrefLog, 1);
  Store(kPrefBackup, 0);
  Store(kPrefBytesSaved, 77);
  // The options come along with --show-settings to show that it tells what this run would use, not
  // just what is stored. KEEPTIMES and MAXPIXELS are in neither file and still show as set.
  const CliResult result =
      RunCli({"--keep-old-backups", "--max-pixels", "5000", "--keep-times", "--show-settings"});
  EXPECT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(result.mErr, "");
  EXPECT_EQ(
      LineList(result.mOut),
      (std::vector<std::string>{
          "BACKUP=0               user file          make a backup before optimising files",
          "OBACK=0                this run's option  overwrite old backups",
          "LOG=0                  machine-wide file  record results in the log file",
          "LOGALL=1               default            log all messages, unchanged files too (0: "
          "only optimisation results)",
          "ALLOWCROP=1            machine-wide file  crop transparent areas of single "
          "images",
          "MAXPIXELS=5000         this run's option  the most decoded pixels of a file "
          "that is optimised",
          "KEEPTIMES=1            this run's option  optimised files keep the "
          "modification time of the originals",
          "LOSSLESS=0             default            keep every pixel shown exactly (the "
          "levels below then do not apply)",
          "QUALITY=1              default            lossy level: 0 low, 1 normal, 2 high",
          "COLORS=128             default            colours of the shared palette (when "
          "set, over the level's)",
          "TOLERANCE=28           default            frame differencing threshold per "
          "channel (when set)",
          "SNAP=1                 default            snap near-black and near-white "
          "colours (when set)",
          "SWAPS=1                default            exchange dither pixel pairs (when set)",
          // The totals are each user's own: the machine-wide file does not set them.
          "BYTESSAVED=77          user file          bytes saved to date",
          "FILESPROCESSED=0       default            files processed to date"}));
}

// The machine-wide file holds OBACK=1 throughout. Storing another value for it succeeds with
// status 0 but warns that it has no effect yet. A refused entry gives status 1 and stores nothing.
// Names are taken in any case and written in capitals, and several --set options are stored in the
// order they were given.
TEST_F(SettingsTest, SetStoresOneSettingInTheUserFile) {
  WriteMachineFile("OBACK=1\n");
  const struct {
    std::vector<std::string> mArgs;
    int mStatus;
    const char* mUserFile;  // afterwards
    std::string mErr;
  } cases[] = {
      {{"--set", "BACKUP=0"}, 0, "BACKUP=0\n", ""},
      {{"--set", "logall=0", "--set", "ALLOWCROP=1"}, 0, "LOGALL=0\nALLOWCROP=1\n", ""},
      {{"--set", "OBACK=0"},
       0,
       "OBACK=0\n",
       "trimwise-cli: OBACK=0 is stored in the user's file, but OBACK=1 in the machine-wide "
       "file is read first and still applies\n"},
      // This run's own value does not hide what later runs will read.
      {{"--keep-old-backups", "--set", "OBACK=0"},
       0,
       "OBACK=0\n",
       "trimwise-cli: OBACK=0 is stored in the user's file, but OBACK=1 in the machine-wide "
       "file is read first and still applies\n"},
      {{"--set", "BYTESSAVED=5"},
       1,
       "",
       "trimwise-cli: --set BYTESSAVED=5: NAME is one of BACKUP, OBACK, LOG, LOGALL, "
       "ALLOWCROP, MAXPIXELS, KEEPTIMES, LOSSLESS, QUALITY, COLORS, TOLERANCE, SNAP, SWAPS\n"},
      {{"--set", "KEEPTIMES=1"}, 0, "KEEPTIMES=1\n", ""},
      {{"--set", "BACKUP=2"}, 1, "", "trimwise-cli: --set BACKUP=2: VALUE is 0 or 1\n"},
      {{"--set", "BACKUP"}, 1, "", "trimwise-cli: --set BACKUP: VALUE is 0 or 1\n"},
      {{"--set", "MAXPIXELS=4294967295"}, 0, "MAXPIXELS=4294967295\n", ""},
      {{"--set", "maxpixels=1"}, 0, "MAXPIXELS=1\n", ""},
      {{"--set", "MAXPIXELS=0"},
       1,
       "",
       "trimwise-cli: --set MAXPIXELS=0: VALUE is a number from 1 to 4294967295\n"},
      {{"--set", "MAXPIXELS=4294967296"},
       1,
       "",
       "trimwise-cli: --set MAXPIXELS=4294967296: VALUE is a number from 1 to 4294967295\n"},
      {{"--set", "MAXPIXELS=1e6"},
       1,
       "",
       "trimwise-cli: --set MAXPIXELS=1e6: VALUE is a number from 1 to 4294967295\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mArgs.back());
    // Each case starts without a user's file, so the text compared below comes from that case
    // alone.
    fs::remove_all(mRoot + "/config");
    const CliResult result = RunCli(c.mArgs);
    EXPECT_EQ(result.mStatus, c.mStatus);
    EXPECT_EQ(result.mErr, c.mErr);
    // MAXPIXELS is tried at both ends: 1 and 4294967295, the largest 32-bit number, are stored,
    // while 0 and 4294967296 are refused, as is 1e6, which is not written in plain digits.
    EXPECT_EQ(ReadText(UserFile()), c.mUserFile);
    // Checked after each case, the refused ones included: --set must not touch the machine-wide
    // file even where that file overrides the new value.
    EXPECT_EQ(ReadText(MachineFile()), "OBACK=1\n");
  }
  // What is stored is what a later run and --show-settings use.
  RunCli({"--set", "LOG=0"});
  EXPECT_NE(RunCli({"--show-settings"}).mOut.find("LOG=0                  user file"),
            std::string::npos);
  RunCli({MakeFileWith("a.gif", mGif)});
  // LOG=0 was stored by an earlier process, so a missing log shows that the setting outlives the
  // run that stored it.
  EXPECT_FALSE(fs::exists(LogPath()));
}

// The two files play different parts in one run: BACKUP is taken from the machine-wide file, while
// the totals are counted in the user's. Adding to the totals found machine-wide would count
// another account's work again.
TEST_F(SettingsTest, ARunNeverWritesTheMachineWideFile) {
  // Another account's totals there, and a setting of the administrator's.
  WriteMachineFile("BYTESSAVED=100000\nFILESPROCESSED=40\nBACKUP=0\n");
  const std::string file = MakeFileWith("a.gif", mGif);
  const CliResult result = RunCli({file});
  ASSERT_EQ(result.mStatus, 0) << result.mErr;
  EXPECT_EQ(ReadText(MachineFile()), "BYTESSAVED=100000\nFILESPROCESSED=40\nBACKUP=0\n");
  EXPECT_FALSE(fs::exists(file + ".BAK"));  // the administrator's setting applies
  // A fresh account starts at its own totals.
  EXPECT_EQ(ReadText(UserFile()),
            "BYTESSAVED=" + std::to_string(mGif.size() - 43) + "\nFILESPROCESSED=1\n");
}

// The help names where Linux keeps the record and the settings, in lines of
// at most 78 characters.
TEST_F(SettingsTest, HelpNamesTheXdgFolders) {
  const CliResult result = RunCli({"--help"});
  EXPECT_EQ(result.mStatus, 0);
  // Two of the phrases contain a line break, so they check where the help is wrapped as well as
  // its words.
  for (const char* words :
       {"in optimised.sqlite3 in its data folder\n($XDG_DATA_HOME/Tanager).",
        "--set NAME=VALUE stores one in\nthe user's file):",
        "The machine-wide file\n(under $XDG_CONFIG_DIRS) is read first and never written.",
        "Store a setting in the user's file ("}) {
    EXPECT_NE(result.mOut.find(words), std::string::npos) << words << "\n" << result.mOut;
  }
}

}  // namespace
