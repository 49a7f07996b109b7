// trimwise-path.exe on the registry's PATH values, the user's and the
// machine's, as the installer and the uninstaller run it: the value keeps
// its type and everything but the folder, however long it is.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "pfwin32.h"
#include "win32_process.h"
#include "win32_registry.h"
#include "win32_version.h"

namespace {

// Runs the helper as a child process on the real Path value of one registry scope, then reads the
// value back and compares it whole, type and data together. Scope ties the word the helper is
// given to the root and key that the fixture reads and writes, so both work on the same value.
// Each fixture test first puts the value into a known state. The expected statuses are 0 for a
// change made, 1 for nothing to do and 2 for a refusal.
struct Scope {
  const char* mName;
  HKEY mRoot;
  const wchar_t* mKey;
};

const Scope kScopes[] = {
    {"user", HKEY_CURRENT_USER, L"Environment"},
    {"machine", HKEY_LOCAL_MACHINE,
     L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
};

constexpr char kFolder[] = "C:\\Program Files\\Trimwise Test";

// Takes the arguments as a list of any length, so that the refusal test can also pass too few or
// too many; Run covers the usual three.
int RunHelper(const std::vector<std::string>& inArguments) {
  std::vector<std::string> command = {TRIMWISE_BIN_DIR "/trimwise-path.exe"};
  command.insert(command.end(), inArguments.begin(), inArguments.end());
  ChildProcess helper(command);
  return helper.Finish(nullptr, nullptr);
}

class TrimwisePathTest : public testing::TestWithParam<Scope> {
 protected:
  // An empty result means that there is no Path value, which differs from a value with empty text.
  std::optional<RegistryValue> Read() const {
    return ReadValue(GetParam().mRoot, GetParam().mKey, L"Path");
  }
  void Write(const RegistryValue& inValue) const {
    WriteValue(GetParam().mRoot, GetParam().mKey, L"Path", inValue);
  }
  int Run(const char* inAction) const { return RunHelper({inAction, GetParam().mName, kFolder}); }

  // The machine's and the user's PATH as they were, whatever a test does.
  SavedValue mSaved{GetParam().mRoot, GetParam().mKey, L"Path"};
};

TEST_P(TrimwisePathTest, AddsTheFolderOnceAndRemovesExactlyItKeepingTheValuesType) {
  // Longer than the 1024 characters of NSIS's own strings.
  std::wstring others = L"C:\\Keep;%SystemRoot%\\system32;;";
  while (others.size() < 5000) others += L"D:\\Some Folder\\Tools;";
  // The loop stops at 5008 characters (31 at the start and 237 times 21), so this entry makes
  // 5015. It ends without a semicolon, so the helper has to put one before the folder.
  others += L"E:\\Last";
  const std::wstring added = others + L";" + PfWide(kFolder);
  for (const DWORD type : {DWORD(REG_SZ), DWORD(REG_EXPAND_SZ)}) {
    Write(TextValue(others, type));
    EXPECT_EQ(Run("add"), 0);
    EXPECT_EQ(Read(), TextValue(added, type));
    EXPECT_EQ(Run("add"), 1) << "the folder is there already";
    EXPECT_EQ(Read(), TextValue(added, type));
    EXPECT_EQ(Run("remove"), 0);
    EXPECT_EQ(Read(), TextValue(others, type));
    EXPECT_EQ(Run("remove"), 1) << "the folder is gone already";
    EXPECT_EQ(Read(), TextValue(others, type));
  }
}

TEST_P(TrimwisePathTest, MakesAMissingValueAndRemovesItWhenItEmpties) {
  DeleteValue(GetParam().mRoot, GetParam().mKey, L"Path");
  EXPECT_EQ(Run("add"), 0);
  // There was no type to keep, so the new value gets the expandable one.
  EXPECT_EQ(Read(), TextValue(PfWide(kFolder), REG_EXPAND_SZ));
  EXPECT_EQ(Run("remove"), 0);
  EXPECT_EQ(Read(), std::nullopt);
}

TEST_P(TrimwisePathTest, LeavesAValueThatIsNotTextAlone) {
  const DWORD number = 7;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
  // The number's four bytes are the value's data, so the comparison below covers type and content.
  const RegistryValue value{REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof number)};
  Write(value);
  EXPECT_EQ(Run("add"), 2);
  EXPECT_EQ(Read(), value);
}

TEST_P(TrimwisePathTest, RefusesWrongArgumentsAndChangesNothing) {
  const RegistryValue value = TextValue(L"C:\\Keep");
  Write(value);
  const std::string scope = GetParam().mName;
  // In order: no arguments, no folder, an unknown scope, an unknown action, a folder that the
  // semicolon would make two entries, an empty folder, and one argument too many.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"add", scope},
      {"add", "everyone", kFolder},
      {"append", scope, kFolder},
      {"add", scope, "C:\\a;C:\\b"},
      {"add", scope, ""},
      {"add", scope, kFolder, "more"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    EXPECT_EQ(RunHelper(arguments), 2) << testing::PrintToString(arguments);
    EXPECT_EQ(Read(), value) << testing::PrintToString(arguments);
  }
}

TEST(TrimwisePathProgramTest, CarriesItsVersionInformation) {
  ExpectTrimwiseVersion(TRIMWISE_BIN_DIR "/trimwise-path.exe", TRIMWISE_VERSION,
                        "trimwise-path.exe");
}

INSTANTIATE_TEST_SUITE_P(Scopes, TrimwisePathTest, testing::ValuesIn(kScopes),
                         [](const testing::TestParamInfo<Scope>& inInfo) {
                           return std::string(inInfo.param.mName);
                         });

}  // namespace
