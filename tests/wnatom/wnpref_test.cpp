/*
 * Checks the WnPref settings store against real files, with all its configuration folders moved
 * into a temporary one. The fixture points the environment there before a test runs; a test then
 * plants preference files for the machine-wide level, the per-user level or both, calls WnPref,
 * and compares both the values returned and the exact text left on disk. The environment belongs
 * to the whole process, so a WnPref must be made after the variables it is to follow are set.
 * Later tests add threads, forked programs and a second user.
 */
#include "wnpref.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lmerrorcode.h"
#include "ordinary_user.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Put into an output variable before a read, so that a read which fails and still writes to it is
// noticed.
constexpr uint32_t kUntouched = 0xA5A5A5A5;
// Relative, so that it can be appended to either level's root. Its last two parts must match the
// arguments the tests give to WnPref, "Trimwise" and "1.x".
constexpr char kKeyPath[] = "Tanager/Trimwise/1.x";

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  explicit EnvVar(const char* inName) : mName(inName) {
    // The text is copied because a later setenv may invalidate the pointer getenv returned. An
    // empty mOld means the variable was not set at all, which differs from set to an empty text.
    if (const char* old = std::getenv(inName)) mOld = old;
  }
  ~EnvVar() {
    if (mOld)
      setenv(mName, mOld->c_str(), 1);
    else
      unsetenv(mName);
  }
  void Set(const std::string& inValue) { setenv(mName, inValue.c_str(), 1); }
  void Unset() { unsetenv(mName); }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the fixture passes
  // literals.
  const char* mName;
  std::optional<std::string> mOld;
};

void WriteText(const fs::path& inPath, const std::string& inText) {
  fs::create_directories(inPath.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the caller goes on. A file already there is replaced whole.
  std::ofstream(inPath, std::ios::binary) << inText;
}

// The order of a folder's entries is unspecified. The tests compare against a list of one name,
// where order cannot matter and a temporary or lock file left behind would show.
std::vector<std::string> FolderNames(const fs::path& inFolder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(inFolder))
    names.push_back(entry.path().filename());
  return names;
}

// Both levels point into a fresh temporary folder; HOME too, so that nothing
// can reach the real configuration folders.
class WnPrefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable string of our own.
    std::string pattern = (fs::temp_directory_path() / "wnpref-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mRoot = pattern;
    // Two absolute folders are listed, of which the first is the machine-wide level; a test that
    // finds no "machine" folder knows nothing was written there.
    mDirs.Set((mRoot / "machine").string() + ":" + (mRoot / "second").string());
    mConfigHome.Set((mRoot / "user").string());
    mHome.Set((mRoot / "home").string());
  }
  // Runs before the fixture's members are destroyed, so the files go first and the old environment
  // comes back afterwards.
  void TearDown() override { fs::remove_all(mRoot); }

  fs::path MachineFolder() const { return mRoot / "machine" / kKeyPath; }
  fs::path UserFolder() const { return mRoot / "user" / kKeyPath; }
  fs::path MachineFile() const { return MachineFolder() / "preferences"; }
  fs::path UserFile() const { return UserFolder() / "preferences"; }

  // Makes a new WnPref for each call, so the answer does not lean on the object a test has just
  // written through. An empty result means the read failed, which keeps it apart from a stored 0.
  static std::optional<uint32_t> Read(const char* inName, WnPref::Level* outLevel = nullptr) {
    const WnPref pref("Trimwise", "1.x");
    uint32_t value = kUntouched;
    if (pref.ReadInt(inName, &value, outLevel)) return value;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(value, kUntouched) << "a failed read must leave the caller's default";
    return std::nullopt;
  }
  // The value of the per-user level alone.
  static std::optional<uint32_t> ReadUser(const char* inName) {
    uint32_t value = kUntouched;
    if (WnPref("Trimwise", "1.x").ReadUserInt(inName, &value)) return value;
    EXPECT_EQ(value, kUntouched) << "a failed read must leave the caller's default";
    return std::nullopt;
  }

  fs::path mRoot;
  // Each of these records the old value when the fixture is constructed, which is before SetUp
  // changes it.
  EnvVar mDirs{"XDG_CONFIG_DIRS"};
  EnvVar mConfigHome{"XDG_CONFIG_HOME"};
  EnvVar mHome{"HOME"};
};

TEST_F(WnPrefTest, MachineWideLevelIsReadFirst) {
  struct Case {
    const char* machine;  // nullptr: no file
    const char* user;
    std::optional<uint32_t> expected;
    WnPref::Level level;  // where it was found
    // What ReadUserInt must give, whatever the machine-wide file says.
    std::optional<uint32_t> user_only;
  };
  constexpr WnPref::Level kMachine = WnPref::kMachineLevel;
  constexpr WnPref::Level kUser = WnPref::kUserLevel;
  // A machine-wide 0 still beats a user's 1: being present decides, not being non-zero. A
  // malformed machine-wide value counts as absent, so 4294967296, one more than 32 bits hold,
  // falls through to the user's 8. The level in rows that expect no value is only a filler.
  const Case cases[] = {
      {"BACKUP=1\n", "BACKUP=0\n", 1, kMachine, 0},
      {"BACKUP=0\n", "BACKUP=1\n", 0, kMachine, 1},
      {nullptr, "BACKUP=5\n", 5, kUser, 5},
      {"BACKUP=7\n", nullptr, 7, kMachine, std::nullopt},
      {"LOG=1\n", "BACKUP=3\n", 3, kUser, 3},
      {"BACKUP=x\n", "BACKUP=3\n", 3, kUser, 3},
      {"BACKUP=4294967296\n", "BACKUP=8\n", 8, kUser, 8},
      {"BACKUP=-1\n", "LOG=2\n", std::nullopt, kUser, std::nullopt},
      {nullptr, nullptr, std::nullopt, kUser, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine ? c.machine : "(none)") + " / " +
                 (c.user ? c.user : "(none)"));
    // Without this, a row that has no file for a level would find the one from the row before.
    fs::remove_all(mRoot / "machine");
    fs::remove_all(mRoot / "user");
    if (c.machine) WriteText(MachineFile(), c.machine);
    if (c.user) WriteText(UserFile(), c.user);
    // Starts as the user level, so a row expecting the machine level passes only when the read
    // sets it.
    WnPref::Level level = WnPref::kUserLevel;
    EXPECT_EQ(Read("BACKUP", &level), c.expected);
    if (c.expected) {
      EXPECT_EQ(level, c.level);
    }
    EXPECT_EQ(ReadUser("BACKUP"), c.user_only);
  }
}

TEST_F(WnPrefTest, OnlyAWellFormedValueCounts) {
  struct Case {
    const char* text;
    std::optional<uint32_t> expected;
  };
  // Names match without regard to case, but only as a whole: BACKUPS and XBACKUP are passed over.
  // The first matching line decides, so 2 wins over the later 9, and a malformed first line is not
  // rescued by a good one after it ("abc", then 4, gives nothing). Digits alone are accepted, with
  // leading zeros but no sign, space or hexadecimal, up to 4294967295.
  const Case cases[] = {
      {"BACKUP=0", 0},
      {"BACKUP=4294967295\n", 4294967295u},
      {"BACKUP=000000000000042\n", 42},
      {"backup=5\n", 5},
      {"# BACKUP=1\nBACKUPS=4\nXBACKUP=3\nBACKUP=2\nBACKUP=9\n", 2},
      {"BACKUP=4294967296\n", std::nullopt},
      {"BACKUP=99999999999999999999999\n", std::nullopt},
      {"BACKUP=\n", std::nullopt},
      {"BACKUP\n", std::nullopt},
      {"BACKUP=-1\n", std::nullopt},
      {"BACKUP=+1\n", std::nullopt},
      {"BACKUP= 1\n", std::nullopt},
      {"BACKUP =1\n", std::nullopt},
      {"BACKUP=1 \n", std::nullopt},
      {"BACKUP=0x10\n", std::nullopt},
      {"BACKUP=abc\nBACKUP=4\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(UserFile(), c.text);
    EXPECT_EQ(Read("BACKUP"), c.expected);
  }
}

// Writes go to the per-user file only; the machine-wide one is never written.
TEST_F(WnPrefTest, WriteReplacesItsLineAndKeepsTheOthers) {
  struct Case {
    const char* before;  // nullptr: no file and no folder yet
    const char* after;
  };
  // A last line without a newline gets one before a new line is appended, yet a replaced last line
  // stays without one. Only the first match is replaced and it takes the caller's spelling:
  // "backup=1" becomes "BACKUP=9" while the later "BACKUP=2" stays.
  const Case cases[] = {
      {nullptr, "BACKUP=9\n"},
      {"# settings\nLOG=0\n\ngarbage line\n", "# settings\nLOG=0\n\ngarbage line\nBACKUP=9\n"},
      {"LOG=0", "LOG=0\nBACKUP=9\n"},
      {"LOG=0\nbackup=1\nALLOWCROP=1\nBACKUP=2\n", "LOG=0\nBACKUP=9\nALLOWCROP=1\nBACKUP=2\n"},
      {"BACKUPS=1\nBACKUP=junk", "BACKUPS=1\nBACKUP=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "(none)");
    fs::remove_all(mRoot / "machine");
    fs::remove_all(mRoot / "user");
    if (c.before) {
      // Both levels get the same text, so a write that also reached the machine-wide file would
      // show as a difference.
      WriteText(MachineFile(), c.before);
      WriteText(UserFile(), c.before);
    }
    EXPECT_TRUE(WnPref("Trimwise", "1.x").WriteInt("BACKUP", 9));
    if (c.before) {
      EXPECT_EQ(ReadFileText(MachineFile()), c.before);
    } else {
      EXPECT_FALSE(fs::exists(mRoot / "machine"));
    }
    EXPECT_EQ(ReadFileText(UserFile()), c.after);
    // Nothing used during the write may remain beside the preferences file.
    EXPECT_EQ(FolderNames(UserFolder()), std::vector<std::string>{"preferences"});
    EXPECT_EQ(ReadUser("BACKUP"), 9u);
  }
}

TEST_F(WnPrefTest, RewriteKeepsTheFilePermissions) {
  WriteText(UserFile(), "LOG=1\n");
  // Narrower than what a usual umask gives a new file, so a rewrite that lost the old permissions
  // would be noticed.
  fs::permissions(UserFile(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WnPref("Trimwise", "1.x").WriteInt("LOG", 0));
  EXPECT_EQ(fs::status(UserFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(mRoot / "machine"));
}

// A level is made unwritable by a plain file where its folder would be: that
// holds even for root, who ignores permission bits. Only the per-user level
// matters to a write.
TEST_F(WnPrefTest, OnlyTheUserLevelIsWritten) {
  struct Case {
    bool machineBlocked;
    bool userBlocked;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    // Shows the flags as two digits: "10" is a blocked machine level with a free user level.
    SCOPED_TRACE(std::to_string(c.machineBlocked) + std::to_string(c.userBlocked));
    fs::remove_all(mRoot / "machine");
    fs::remove_all(mRoot / "user");
    if (c.machineBlocked) WriteText(mRoot / "machine", "not a folder");
    if (c.userBlocked) WriteText(mRoot / "user", "not a folder");

    EXPECT_EQ(WnPref("Trimwise", "1.x").WriteInt("OBACK", 1), !c.userBlocked);
    // With the machine level blocked, the read must still go on to the user's 1. With the user
    // level blocked nothing was stored anywhere, so there is no value to find.
    EXPECT_EQ(Read("OBACK"), c.userBlocked ? std::nullopt : std::optional<uint32_t>(1));
    if (c.machineBlocked) {
      EXPECT_EQ(ReadFileText(mRoot / "machine"), "not a folder");
    } else {
      EXPECT_FALSE(fs::exists(mRoot / "machine"));
    }
    // The plain file in the way must survive the failed write with its text intact.
    EXPECT_EQ(ReadFileText(c.userBlocked ? mRoot / "user" : UserFile()),
              c.userBlocked ? "not a folder" : "OBACK=1\n");
  }
}

// An administrator's machine-wide file is read first, also by a user who may
// not change it; the user's writes go to the per-user file and leave it as it is.
bool MachineLevelIsReadAndLeftAlone(const fs::path& inMachineFile) {
  const WnPref pref("Trimwise", "1.x");
  // Reused for each read; every check tests the read's own result first, so a value left from an
  // earlier read cannot pass for a new one.
  uint32_t value = 0;
  const bool readMachine = pref.ReadInt("LOG", &value) && value == 1;
  const bool written = pref.WriteInt("LOG", 3);
  const bool stillMachine = pref.ReadInt("LOG", &value) && value == 1;
  const bool userHasIt = pref.ReadUserInt("LOG", &value) && value == 3;
  return readMachine && written && stillMachine && userHasIt &&
         ReadFileText(inMachineFile) == "LOG=1\n";
}

TEST_F(WnPrefTest, MachineLevelIsReadButNeverWritten) {
  WriteText(MachineFile(), "LOG=1\n");
  WriteText(UserFile(), "LOG=2\n");
  // As root, who could write anywhere.
  EXPECT_TRUE(MachineLevelIsReadAndLeftAlone(MachineFile()));
  if (geteuid() != 0) {
    // The check above left LOG=3 in the user's file, so the starting text is put back.
    WriteText(UserFile(), "LOG=2\n");
    fs::permissions(MachineFolder(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(MachineLevelIsReadAndLeftAlone(MachineFile()));
    // Deleting a file needs write permission on its folder, so TearDown could not clear up without
    // this.
    fs::permissions(MachineFolder(), fs::perms::owner_write, fs::perm_options::add);
    return;
  }
  // As the unprivileged user "nobody", who may change the per-user level only.
  WriteText(UserFile(), "LOG=2\n");
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // mkdtemp makes a folder only its owner may enter, so another user could not get to anything
  // below it.
  fs::permissions(mRoot, readable);
  for (const auto& entry : fs::recursive_directory_iterator(mRoot / "machine"))
    fs::permissions(entry.path(), readable);
  for (const auto& entry : fs::recursive_directory_iterator(mRoot / "user"))
    ASSERT_EQ(chown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  // The iterator visits what lies below its starting folder but not that folder itself, so it is
  // handed over separately.
  ASSERT_EQ(chown((mRoot / "user").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  // The folders above, such as the system's temporary one, may still bar that user; the test is
  // then skipped with the reason instead of failing.
  const std::string why = WhyOrdinaryUserCannotReach({MachineFolder(), UserFolder()});
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(AsOrdinaryUser([&] { return MachineLevelIsReadAndLeftAlone(MachineFile()); }));
}

TEST_F(WnPrefTest, ConcurrentWritersLoseNoValue) {
  constexpr int kThreads = 8;
  constexpr uint32_t kRounds = 25;
  const WnPref first("Trimwise", "1.x");
  const WnPref second("Trimwise", "1.x");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value because it changes while the threads run. What is
    // captured by reference outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      // Even threads share one object and odd ones the other, so writers meet both inside an
      // object and across two objects on the same file.
      const WnPref& pref = t % 2 == 0 ? first : second;
      const std::string name = "VALUE" + std::to_string(t);
      for (uint32_t round = 1; round <= kRounds; ++round)
        EXPECT_TRUE(pref.WriteInt(name.c_str(), t * 100 + round));
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "VALUE" + std::to_string(t);
    // Thread 3 writes 301 to 325, so its last value is 325.
    EXPECT_EQ(Read(name.c_str()), t * 100 + kRounds) << name;
  }
  std::istringstream lines(ReadFileText(UserFile()));
  int lineCount = 0;
  for (std::string line; std::getline(lines, line);) ++lineCount;
  // One line for each name: a lost update would leave fewer, a name appended twice would leave
  // more.
  EXPECT_EQ(lineCount, kThreads);
  EXPECT_EQ(FolderNames(UserFolder()), std::vector<std::string>{"preferences"});
}

// Programs that each store values of their own at the same time lose none
// of another's: each change is made to the file as it is, under a lock they
// all take.
TEST_F(WnPrefTest, ConcurrentProgramsLoseNoValue) {
  constexpr int kPrograms = 4;
  constexpr uint32_t kRounds = 100;
  std::vector<pid_t> programs;
  for (int p = 0; p < kPrograms; ++p) {
    const pid_t child = fork();
    if (child == 0) {
      const WnPref pref("Trimwise", "1.x");
      const std::string name = "PROGRAM" + std::to_string(p);
      bool stored = true;
      for (uint32_t round = 1; round <= kRounds; ++round) {
        // WriteInt stands on the left of the "and", so the rounds after a failure are still
        // carried out.
        stored = pref.WriteInt(name.c_str(), p * 1000 + round) && stored;
      }
      // _exit leaves without destructors or exit handlers, so the child neither deletes the shared
      // folder nor carries on as a test run. A failed EXPECT would stay in the child's own memory,
      // hence the exit status.
      _exit(stored ? 0 : 1);
    }
    programs.push_back(child);
  }
  for (const pid_t program : programs) {
    int status = 0;
    waitpid(program, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kPrograms; ++p) {
    const std::string name = "PROGRAM" + std::to_string(p);
    // Program 2 ends with 2 * 1000 + 100 = 2100.
    EXPECT_EQ(Read(name.c_str()), p * 1000 + kRounds) << name;
  }
}

// Increases add to the user's own value; the machine-wide file, which
// decides what a setting reads as, is never written, and says so.
TEST_F(WnPrefTest, IncreasesGoToTheUserAndTheMachineWideFileDecides) {
  WriteText(MachineFile(), "LOGALL=0\nFILESPROCESSED=7\n");
  WriteText(UserFile(), "FILESPROCESSED=1\n");
  const WnPref pref("Trimwise", "1.x");
  // The sum starts from the user's 1, giving 5; starting from the machine-wide 7 would give 11.
  EXPECT_TRUE(pref.AddUserInt("FILESPROCESSED", 4));
  // A name the user's file does not hold counts from 0.
  EXPECT_TRUE(pref.AddUserInt("BYTESSAVED", 30));
  uint32_t value = 0;
  ASSERT_TRUE(pref.ReadUserInt("FILESPROCESSED", &value));
  EXPECT_EQ(value, 5u);
  ASSERT_TRUE(pref.ReadUserInt("BYTESSAVED", &value));
  EXPECT_EQ(value, 30u);
  EXPECT_EQ(ReadFileText(MachineFile()), "LOGALL=0\nFILESPROCESSED=7\n");
  // True although the machine-wide value is 0: what counts is that the file holds the setting.
  EXPECT_TRUE(pref.MachineDecides("LOGALL"));
  EXPECT_FALSE(pref.MachineDecides("BACKUP"));
  EXPECT_TRUE(pref.WriteInt("LOGALL", 1));  // stored for the user, read machine-wide
  EXPECT_EQ(Read("LOGALL"), 0u);
}

// Global because the hook is a plain function, with nowhere else to keep a count.
int gCheckCalls = 0;
void CountCheck(const char*, int32_t) { ++gCheckCalls; }

TEST_F(WnPrefTest, InvalidNameIsReportedAndTouchesNothing) {
  // The hook is shared by the whole process, so it is put back below for the tests that follow.
  const LmAssertHook oldHook = LmErrorCode::GetAssertHook();
  LmErrorCode::SetAssertHook(CountCheck);
  const WnPref pref("Trimwise", "1.x");
  // An equals sign or a newline in a name would break the one "name=value" on each line of the
  // file. The cast gives the list a single element type, as a bare nullptr beside string literals
  // could not be deduced.
  for (const char* name : {static_cast<const char*>(nullptr), "", "A=B", "A\nB"}) {
    SCOPED_TRACE(name ? name : "(null)");
    gCheckCalls = 0;
    uint32_t value = kUntouched;
    EXPECT_FALSE(pref.ReadInt(name, &value));
    EXPECT_EQ(value, kUntouched);
    EXPECT_FALSE(pref.WriteInt(name, 1));
    // One report from the read and one from the write.
    EXPECT_EQ(gCheckCalls, 2);
  }
  gCheckCalls = 0;
  EXPECT_FALSE(pref.ReadInt("LOG", nullptr));
  EXPECT_EQ(gCheckCalls, 1);
  LmErrorCode::SetAssertHook(oldHook);
  // A refused write must not even create the folders.
  EXPECT_FALSE(fs::exists(mRoot / "machine"));
  EXPECT_FALSE(fs::exists(mRoot / "user"));
}

TEST_F(WnPrefTest, FoldersComeFromTheEnvironment) {
  // No per-user folder of its own, or a relative one: HOME/.config.
  mConfigHome.Unset();
  ASSERT_TRUE(WnPref("Trimwise", "1.x").WriteInt("LOG", 1));
  EXPECT_EQ(ReadFileText(mRoot / "home/.config" / kKeyPath / "preferences"), "LOG=1\n");
  mConfigHome.Set("relative/config");
  // Stores 0 this time, so the text proves that the second write took place.
  ASSERT_TRUE(WnPref("Trimwise", "1.x").WriteInt("LOG", 0));
  EXPECT_EQ(ReadFileText(mRoot / "home/.config" / kKeyPath / "preferences"), "LOG=0\n");

  // The first absolute folder of the list is the machine-wide level.
  mDirs.Set("relative:" + (mRoot / "second").string() + ":" + (mRoot / "third").string());
  // The three files hold different values, so the result names its source: 7 is the first absolute
  // folder, 8 would be the one after it, and 9 a folder no longer on the list.
  WriteText(mRoot / "second/Tanager/Other/2.0/preferences", "LOG=7\n");
  WriteText(mRoot / "third/Tanager/Other/2.0/preferences", "LOG=8\n");
  WriteText(mRoot / "machine/Tanager/Other/2.0/preferences", "LOG=9\n");
  uint32_t value = 0;
  WnPref::Level level = WnPref::kUserLevel;
  ASSERT_TRUE(WnPref("Other", "2.0").ReadInt("LOG", &value, &level));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(level, WnPref::kMachineLevel);
}

}  // namespace
