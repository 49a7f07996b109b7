// trimwise-cli.exe as a Windows program under wine: its totals in the
// registry, its log in the application-data folder with CR LF records, file
// names of any script, paths beyond 260 characters, and files that the
// read-only attribute or another process keeps it from replacing. Each test
// has the registry key of the program's settings to itself and points the
// user's application-data folder into its temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif_test_support.h"
#include "pfpath.h"
#include "pfwin32.h"
#include "temp_dir.h"
#include "win32_process.h"
#include "win32_registry.h"

namespace {

struct CliRun {
  int mStatus;
  std::string mOut;
  std::string mErr;
};

class CliWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    mUserData = std::make_unique<TestUserData>(PfWide(mDir.File("appdata")));
    std::filesystem::create_directories(PathOf(Files()));
  }
  void TearDown() override { mUserData.reset(); }

  std::string Files() const { return mDir.File("files"); }
  std::string LogPath() const { return mDir.File("appdata") + "/Tanager/TWIZLog.TXT"; }
  // A copy of a conformance sample under inName (a path below the files folder).
  std::string Sample(const std::string& inSample, const std::string& inName) {
    const std::string path = Files() + "/" + inName;
    std::filesystem::create_directories(PathOf(path).parent_path());
    WriteFileBytes(path, ReadFileBytes(CorpusPath("conformance/" + inSample)));
    return path;
  }
  CliRun Run(std::vector<std::string> inArgs) {
    inArgs.insert(inArgs.begin(), TRIMWISE_BIN_DIR "/trimwise-cli.exe");
    ChildProcess child(inArgs);
    CliRun run;
    run.mStatus = child.Finish(&run.mOut, &run.mErr);
    return run;
  }
  // A stored total.
  std::optional<uint32_t> Stored(const wchar_t* inName) const { return ReadStoredNumber(inName); }

  TempDir mDir;
  std::unique_ptr<TestUserData> mUserData;
};

std::string TextOf(const std::vector<uint8_t>& inBytes) {
  return std::string(inBytes.begin(), inBytes.end());
}

TEST_F(CliWin32Test, TotalsGoToTheRegistryAndRecordsToTheLogWithCRLF) {
  const std::string comment = Sample("comment.gif", "comment.gif");         // 69 -> 43 bytes
  const std::string colors = Sample("four-colors.gif", "four-colors.gif");  // 58 -> 54 bytes
  const std::vector<uint8_t> original = ReadFileBytes(comment);
  const CliRun run = Run({"--jobs", "2", Files()});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mOut.find("comment.gif: 69 -> 43 bytes, 37.7% saved"), std::string::npos)
      << run.mOut;
  EXPECT_NE(run.mOut.find("four-colors.gif: 58 -> 54 bytes, 6.9% saved"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(comment).size(), 43u);
  EXPECT_EQ(ReadFileBytes(comment + ".BAK"), original) << "the backup keeps the old bytes";

  EXPECT_EQ(Stored(L"BYTESSAVED"), 30u);
  EXPECT_EQ(Stored(L"FILESPROCESSED"), 2u);

  // Two records of two lines, each line ending in CR LF and no line end
  // without its CR.
  const std::string log = TextOf(ReadFileBytes(LogPath()));
  size_t lines = 0;
  for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    ++lines;
    EXPECT_TRUE(at > 0 && log[at - 1] == '\r') << "a line end without CR at " << at;
  }
  EXPECT_EQ(lines, 4u) << log;
  EXPECT_NE(log.find("comment.gif\" \r\n     26 bytes saved (69 - 43) 37.7%\r\n"),
            std::string::npos)
      << log;

  // A second run adds to the totals; nothing more to save.
  ASSERT_EQ(Run({Files()}).mStatus, 0);
  EXPECT_EQ(Stored(L"BYTESSAVED"), 30u);
  EXPECT_EQ(Stored(L"FILESPROCESSED"), 4u);
}

// Programs at once each add what they did to the totals as they stand: two
// and eight runs on files of their own lose no file and no byte.
TEST_F(CliWin32Test, RunsAtOnceAddEveryFileToTheTotals) {
  uint32_t files = 0;
  uint32_t saved = 0;
  for (const int runs : {2, 8}) {
    SCOPED_TRACE(runs);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int run = 0; run < runs; ++run) {
      const std::string folder = "runs" + std::to_string(runs) + "/" + std::to_string(run);
      for (const char* name : {"a.gif", "b.gif", "c.gif"}) {
        Sample("comment.gif", folder + "/" + name);  // 69 -> 43 bytes
      }
      children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          TRIMWISE_BIN_DIR "/trimwise-cli.exe", "--no-log", Files() + "/" + folder}));
    }
    for (const auto& child : children) {
      std::string out;
      std::string err;
      EXPECT_EQ(child->Finish(&out, &err), 0) << err;
    }
    files += 3 * runs;
    saved += 26 * 3 * runs;
    EXPECT_EQ(Stored(L"FILESPROCESSED"), files);
    EXPECT_EQ(Stored(L"BYTESSAVED"), saved);
  }
}

// Names that no single code page holds and folders deeper than the 260
// characters of the plain form are optimised like any other.
TEST_F(CliWin32Test, NamesOfAnyScriptAndPathsBeyond260Characters) {
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/a-folder-with-a-long-name-" + std::to_string(deep.size());
  const std::string paths[] = {
      Sample("comment.gif", "\xd0\xba\xd0\xbe\xd1\x82 \xe7\x8c\xab \xf0\x9f\x90\x88.gif"),
      Sample("comment.gif", deep + "/picture.gif"),
  };
  ASSERT_GT(paths[1].size(), 300u);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const CliRun run = Run({path});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mOut.find(path + ": 69 -> 43 bytes, 37.7% saved\r\n"), std::string::npos)
        << run.mOut;
    EXPECT_EQ(ReadFileBytes(path).size(), 43u);
    EXPECT_EQ(ReadFileBytes(path + ".BAK").size(), 69u);
  }
  // The same names from standard input, NUL-separated: read as bytes.
  for (const std::string& path : paths)
    WriteFileBytes(path, ReadFileBytes(CorpusPath("conformance/comment.gif")));
  {
    ChildProcess child(
        {TRIMWISE_BIN_DIR "/trimwise-cli.exe", "--no-backup", "-0", "--files-from", "-"});
    child.Write(paths[0] + std::string(1, '\0') + paths[1] + std::string(1, '\0'));
    std::string out, err;
    EXPECT_EQ(child.Finish(&out, &err), 0) << err;
    EXPECT_EQ(out.find(paths[0] + ": 69 -> 43 bytes, 37.7% saved\r\n" + paths[1] +
                       ": 69 -> 43 bytes, 37.7% saved\r\n"),
              0u)
        << out;
  }
  // A folder named on the command line is listed with its names intact.
  const CliRun again = Run({"--json", Files()});
  EXPECT_NE(again.mOut.find(PfNarrow(L"\u043a\u043e\u0442 \u732b \U0001F408.gif")),
            std::string::npos)
      << again.mOut;
  EXPECT_NE(TextOf(ReadFileBytes(LogPath())).find(paths[0]), std::string::npos);
}

// The help, --show-settings and --set name where Windows keeps the settings
// and the data: the registry keys of the machine and of the user, and the
// application-data folder.
TEST_F(CliWin32Test, HelpAndSettingsNameTheRegistryKeysAndAppData) {
  const CliRun help = Run({"--help"});
  EXPECT_EQ(help.mStatus, 0);
  for (const char* words :
       {"the user's registry key HKEY_CURRENT_USER\\Software\\Tanager\\Trimwise\\1.x):",
        "HKEY_LOCAL_MACHINE\\Software\\Tanager\\Trimwise\\1.x is read first, and written",
        "(%APPDATA%\\Tanager)", "Store a setting in the user's registry key ("}) {
    EXPECT_NE(help.mOut.find(words), std::string::npos) << words << "\n" << help.mOut;
  }
  for (const char* words : {"XDG", "user's file", "machine-wide file"}) {
    EXPECT_EQ(help.mOut.find(words), std::string::npos) << words;
  }
  // The paragraphs that name them are broken into lines as the others are.
  for (size_t begin = 0, end; begin < help.mOut.size(); begin = end + 1) {
    end = std::min(help.mOut.find('\n', begin), help.mOut.size());
    std::string line = help.mOut.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("Tanager") != std::string::npos) {
      EXPECT_LE(line.size(), 78u) << line;
    }
  }

  WriteValue(HKEY_LOCAL_MACHINE, kTestSettingsKey, L"LOG", {REG_DWORD, {0, 0, 0, 0}});
  WriteValue(HKEY_CURRENT_USER, kTestSettingsKey, L"BACKUP", {REG_DWORD, {0, 0, 0, 0}});
  const CliRun shown = Run({"--show-settings"});
  EXPECT_EQ(shown.mStatus, 0);
  for (const char* line : {"BACKUP=0               HKEY_CURRENT_USER  make a backup",
                           "LOG=0                  HKEY_LOCAL_MACHINE record results",
                           "OBACK=0                default            overwrite"}) {
    EXPECT_NE(shown.mOut.find(line), std::string::npos) << line << "\n" << shown.mOut;
  }
  // A machine-wide value that this program may change is changed, and no
  // word is said of it.
  const CliRun set = Run({"--set", "LOG=1"});
  EXPECT_EQ(set.mStatus, 0);
  EXPECT_EQ(set.mErr, "");
  EXPECT_NE(Run({"--show-settings"}).mOut.find("LOG=1                  HKEY_LOCAL_MACHINE record"),
            std::string::npos);
}

TEST_F(CliWin32Test, ReadOnlyAndHeldFilesAreLeftAsTheyAre) {
  const std::string readOnly = Sample("comment.gif", "read-only.gif");
  ASSERT_TRUE(SetFileAttributesW(PfWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string held = Sample("comment.gif", "held.gif");
  const std::string hidden = Sample("comment.gif", "hidden.gif");
  ASSERT_TRUE(SetFileAttributesW(PfWide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::vector<uint8_t> original = ReadFileBytes(held);
  {
    FileHeldOpen holder(held);
    const CliRun run = Run({readOnly, held, hidden});
    EXPECT_EQ(run.mStatus, 2) << run.mOut << run.mErr;
    EXPECT_NE(run.mErr.find("read-only.gif"), std::string::npos) << run.mErr;
    // The held file is busy, named or found in a folder, as when another
    // program holds its lock.
    const std::string inUse = "the file is in use by another program, which holds its lock";
    const struct {
      std::vector<std::string> mArgs;
      bool mOnOutput;
      std::string mExpected;
    } busy[] = {
        {{held}, false, "trimwise-cli: " + held + ": " + inUse + "; left as it is\r\n"},
        {{Files()}, false, "held.gif: " + inUse + "; left as it is\r\n"},
        {{"--json", held}, true, "\"status\": \"busy\", \"reason\": \"" + inUse + "\"}"},
        {{"--json", Files()}, true, "\"status\": \"busy\", \"reason\": \"" + inUse + "\"}"},
    };
    for (const auto& c : busy) {
      SCOPED_TRACE(c.mArgs.back());
      const CliRun again = Run(c.mArgs);
      EXPECT_EQ(again.mStatus, 2);
      EXPECT_NE((c.mOnOutput ? again.mOut : again.mErr).find(c.mExpected), std::string::npos)
          << again.mOut << again.mErr;
    }
    holder.Release();
  }
  EXPECT_EQ(ReadFileBytes(readOnly), original);
  EXPECT_FALSE(std::filesystem::exists(PathOf(readOnly + ".BAK"))) << "no backup of it either";
  EXPECT_EQ(ReadFileBytes(held), original);
  EXPECT_FALSE(std::filesystem::exists(PathOf(held + ".BAK")));
  // A hidden file is optimised and stays hidden.
  EXPECT_EQ(ReadFileBytes(hidden).size(), 43u);
  EXPECT_NE(GetFileAttributesW(PfWide(hidden).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(GetFileAttributesW(PfWide(readOnly).c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  SetFileAttributesW(PfWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names of any script show on a console as their characters, whatever the
// console's code page: a file's line on standard output; on standard error,
// a pipe here, a failure's line is the name's UTF-8 bytes.
TEST_F(CliWin32Test, AConsoleShowsNamesOfAnyScript) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  // A code page that has neither Greek nor Japanese.
  ASSERT_TRUE(SetConsoleOutputCP(437)) << "error " << GetLastError();
  const std::string greek = "\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1.gif";
  const std::string japanese = "\xe5\x86\x99\xe7\x9c\x9f.gif";
  Sample("comment.gif", greek);
  WriteFileBytes(Files() + "/" + japanese, {'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F'});
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  constexpr SHORT kWidth = 300;
  constexpr SHORT kHeight = 100;
  ASSERT_TRUE(SetConsoleScreenBufferSize(screen, {kWidth, kHeight})) << "error " << GetLastError();
  HANDLE errors = nullptr;
  HANDLE childErrors = nullptr;
  ASSERT_TRUE(CreatePipe(&errors, &childErrors, &inherit, 0));
  SetHandleInformation(errors, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = QuotedArgument(PfWide(TRIMWISE_BIN_DIR "/trimwise-cli.exe")) + L" " +
                             QuotedArgument(PfWide(Files()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = screen;
  startup.hStdError = childErrors;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process))
      << "error " << GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(childErrors);
  std::string err;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(errors, chunk, sizeof chunk, &got, nullptr) && got > 0) err.append(chunk, got);
  CloseHandle(errors);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 2u) << "the file that is no GIF";
  std::vector<std::string> lines;
  for (SHORT row = 0; row < kHeight; ++row) {
    std::wstring text(kWidth, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), kWidth, {0, row}, &read);
    text.resize(text.find_last_not_of(L' ') + 1);
    if (!text.empty()) lines.push_back(PfNarrow(text));
  }
  CloseHandle(screen);
  FreeConsole();
  const std::string folder = Files() + "\\";
  EXPECT_THAT(lines, ::testing::Contains(folder + greek + ": 69 -> 43 bytes, 37.7% saved"));
  EXPECT_EQ(err,
            "trimwise-cli: " + folder + japanese +
                ": not a readable GIF: it does not begin as a GIF file does; left as it is\r\n");
}

// What a killed run left beside a file goes at the next run; a temporary that
// a running writer holds open stays.
TEST_F(CliWin32Test, StaleTemporariesAreRemovedWorkingOnesKept) {
  const std::string picture = Sample("comment.gif", "picture.gif");
  const std::string stale = Files() + "/.picture.gif.trimwise-Stale1";
  const std::string working = Files() + "/.picture.gif.trimwise-Works1";
  const std::string staleBackup = Files() + "/.picture.gif.BAK.trimwise-Stale2";
  for (const std::string& path : {stale, working, staleBackup}) WriteFileBytes(path, {1, 2, 3});
  FileHeldOpen writer(working);
  const CliRun run = Run({picture});
  EXPECT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_FALSE(std::filesystem::exists(PathOf(stale)));
  EXPECT_FALSE(std::filesystem::exists(PathOf(staleBackup)));
  EXPECT_TRUE(std::filesystem::exists(PathOf(working)));
  writer.Release();
  EXPECT_EQ(ReadFileBytes(picture).size(), 43u);
}

// The last write time of the file at inPath, in 100-nanosecond ticks.
uint64_t WriteTimeOf(const std::string& inPath) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesExW(PfWide(inPath).c_str(), GetFileExInfoStandard, &data)) << inPath;
  return uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}
// A last write time of September 2001, before any file a test writes.
constexpr uint64_t kOldWriteTime = 126455616000000000ULL;
void MakeOld(const std::string& inPath) {
  const PfHandle file(CreateFileW(PfWide(inPath).c_str(), FILE_WRITE_ATTRIBUTES, kPfShareAll,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.IsOpen()) << inPath;
  FILETIME time{DWORD(kOldWriteTime), DWORD(kOldWriteTime >> 32)};
  ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
}

// Folders walked to any depth, the results written to an output folder that
// mirrors them, file times kept, and --info, as on Linux.
TEST_F(CliWin32Test, TreesOutputFoldersFileTimesAndInfo) {
  const std::string top = Sample("comment.gif", "in/top.gif");            // 69 -> 43 bytes
  const std::string deep = Sample("comment.gif", "in/sub/deeper/b.gif");  // 69 -> 43 bytes
  const std::string same = Sample("depth1.gif", "in/sub/same.gif");       // unchanged
  for (const std::string& path : {top, deep, same}) MakeOld(path);
  // Into an output folder inside the tree, which is not walked.
  const std::string out = Files() + "/in/out";
  CliRun run = Run({"-r", "-o", out, Files() + "/in"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  std::vector<std::string> names;
  ASSERT_TRUE(PfNamesBelowRoot(Files() + "/in", &names));
  std::string mirrored = out;
  for (const std::string& name : names) mirrored += "/" + name;
  EXPECT_EQ(ReadFileBytes(mirrored + "/top.gif").size(), 43u) << run.mOut;
  EXPECT_EQ(ReadFileBytes(mirrored + "/sub/deeper/b.gif").size(), 43u);
  EXPECT_EQ(ReadFileBytes(mirrored + "/sub/same.gif"), ReadFileBytes(same));
  EXPECT_EQ(WriteTimeOf(mirrored + "/sub/same.gif"), kOldWriteTime) << "copied as it is";
  EXPECT_NE(WriteTimeOf(mirrored + "/top.gif"), kOldWriteTime);
  EXPECT_FALSE(std::filesystem::exists(PathOf(mirrored + "/out")));
  for (const std::string& path : {top, deep}) {
    EXPECT_EQ(ReadFileBytes(path).size(), 69u) << path;
    EXPECT_EQ(WriteTimeOf(path), kOldWriteTime) << path;
    EXPECT_FALSE(std::filesystem::exists(PathOf(path + ".BAK"))) << path;
  }

  // In place: the backups keep the originals' time, and with --keep-times
  // the optimised files too; one level without -r.
  run = Run({"--keep-times", Files() + "/in"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_EQ(ReadFileBytes(top).size(), 43u);
  EXPECT_EQ(ReadFileBytes(deep).size(), 69u) << "not walked without -r";
  EXPECT_EQ(WriteTimeOf(top), kOldWriteTime);
  EXPECT_EQ(WriteTimeOf(top + ".BAK"), kOldWriteTime);
  run = Run({"-r", "--no-log", Files() + "/in"});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_EQ(ReadFileBytes(deep).size(), 43u);
  EXPECT_NE(WriteTimeOf(deep), kOldWriteTime);
  EXPECT_EQ(WriteTimeOf(deep + ".BAK"), kOldWriteTime);

  // --info describes a file and knows what the record holds.
  run = Run({"--info", deep, Sample("comment.gif", "described.gif")});
  ASSERT_EQ(run.mStatus, 0) << run.mErr;
  EXPECT_NE(run.mOut.find(deep + ": GIF89a, 43 bytes, screen 1 x 1, 1 frame"), std::string::npos)
      << run.mOut;
  EXPECT_NE(run.mOut.find("  record: optimised by Trimwise"), std::string::npos) << run.mOut;
  EXPECT_NE(run.mOut.find("  comment: \"Hello World!\""), std::string::npos) << run.mOut;
  EXPECT_NE(run.mOut.find("  record: not in the record"), std::string::npos) << run.mOut;
}

BOOL WINAPI SwallowConsoleEvent(DWORD) { return TRUE; }

// Ctrl+C cancels the run as Cancel does: the file in progress is finished,
// the rest left, the totals saved, and the program exits with 130, as after
// a SIGINT.
TEST_F(CliWin32Test, CtrlCCancelsTheRun) {
  // The event goes to the processes of a console, this one among them, which
  // takes no notice of it.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  // Not the flag that ignores Ctrl+C: a child would inherit it.
  SetConsoleCtrlHandler(SwallowConsoleEvent, TRUE);
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = std::to_string(1000 + i);
    name += ".gif";
    Sample("high-color.gif", name);
  }
  ChildProcess child({TRIMWISE_BIN_DIR "/trimwise-cli.exe", "--jobs", "1", "--no-backup", Files()});
  const std::string first = child.ReadLine();
  ASSERT_NE(first.find("4306 -> 1080 bytes"), std::string::npos) << first;
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
  std::string out, err;
  EXPECT_EQ(child.Finish(&out, &err), 130) << err;
  SetConsoleCtrlHandler(SwallowConsoleEvent, FALSE);
  // The lines of optimised files (a summary follows them).
  int reported = 1;
  for (size_t at = out.find("4306 -> 1080 bytes"); at != std::string::npos;
       at = out.find("4306 -> 1080 bytes", at + 1)) {
    ++reported;
  }
  EXPECT_LT(reported, kFiles) << "the run went on to the end";
  // The count also holds a file that was taken up when the run was cancelled
  // before its optimisation began.
  const std::optional<uint32_t> counted = Stored(L"FILESPROCESSED");
  ASSERT_TRUE(counted);
  EXPECT_TRUE(*counted == uint32_t(reported) || *counted == uint32_t(reported) + 1)
      << *counted << " counted, " << reported << " reported";
  int optimised = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(Files()))) {
    if (std::filesystem::file_size(entry.path()) == 1080) ++optimised;
  }
  EXPECT_EQ(optimised, reported) << "every file reported is optimised, no other";
}

}  // namespace
