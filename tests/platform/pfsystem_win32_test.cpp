// The Win32 side's own helpers: UTF-16 at the system's calls, the long form
// of paths, the system's errors as the C runtime's numbers (a file that
// another process holds among them), and the scratch file that leaves
// nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "pffile.h"
#include "pfpath.h"
#include "pfprocessors.h"
#include "pfreadfile.h"
#include "pfreplace.h"
#include "pfwin32.h"
#include "temp_dir.h"
#include "win32_process.h"

namespace {

TEST(PfSystem, SystemErrorsBecomeTheRuntimesNumbers) {
  const struct {
    DWORD error;
    int expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},       {ERROR_FILENAME_EXCED_RANGE, ENOENT},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY},    {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_NOT_READY, EACCES},           {ERROR_DRIVE_LOCKED, EACCES},
      {ERROR_WRITE_PROTECT, EACCES},       {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},   {ERROR_OUTOFMEMORY, EINVAL},
      {ERROR_NOT_SAME_DEVICE, EXDEV},      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},    {ERROR_NEGATIVE_SEEK, EINVAL},
      {ERROR_INVALID_PARAMETER, EINVAL},   {ERROR_BAD_ENVIRONMENT, E2BIG},
      {ERROR_NO_PROC_SLOTS, EAGAIN},       {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},    {ERROR_CALL_NOT_IMPLEMENTED, EINVAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PfErrnoFromSystemError(c.error), c.expected) << "system error " << c.error;
  }
}

// A file that another process holds open without sharing it is in use:
// opening, reading and replacing it say so, and say nothing of it once the
// process lets go.
TEST(PfSystem, AFileHeldOpenUnsharedIsBusy) {
  TempDir dir;
  const std::string path = dir.File("held.gif");
  WriteFileBytes(path, {'G', 'I', 'F'});
  PfPlace place;
  ASSERT_EQ(PfPlaceOf(path.c_str(), &place), 0);
  const auto errors = [&] {
    PfIdentity identity;
    std::vector<uint8_t> bytes;
    int desc = 0;
    const int open = PfOpenFile(path.c_str(), PfAccess::kRead, &desc);
    if (open == 0) PfClose(desc);
    return std::vector<int>{PfIdentifyFile(place, &identity), PfReadFile(place, &bytes, &identity),
                            open, PfCheckReplace(place, {}).mError};
  };
  {
    FileHeldOpen holder(path);
    EXPECT_EQ(errors(), (std::vector<int>{EBUSY, EBUSY, EBUSY, EBUSY}));
    holder.Release();
  }
  EXPECT_EQ(errors(), (std::vector<int>{0, 0, 0, 0}));
}

TEST(PfSystem, TextIsUtf8InsideAndUtf16AtTheSystem) {
  // Latin, Cyrillic, Chinese and a cat beyond the 16-bit range.
  const std::string utf8 = "caf\xc3\xa9 \xd0\xba\xd0\xbe\xd1\x82 \xe7\x8c\xab \xf0\x9f\x90\x88";
  const std::wstring utf16 = L"caf\u00e9 \u043a\u043e\u0442 \u732b \U0001F408";
  EXPECT_EQ(PfWide(utf8), utf16);
  EXPECT_EQ(PfNarrow(utf16), utf8);
  EXPECT_EQ(PfWide(""), L"");
  // A byte that cannot start a character becomes U+FFFD.
  EXPECT_EQ(PfWide("a\xff"
                   "b"),
            L"a\ufffdb");
}

TEST(PfSystem, DrivesAndSharesAreNamesBelowTheRoot) {
  const struct {
    const char* mPath;
    std::vector<std::string> mNames;
  } cases[] = {
      {"C:\\pics\\a.gif", {"C", "pics", "a.gif"}},
      {"D:/pics/a.gif", {"D", "pics", "a.gif"}},
      {"C:a.gif", {"C", "a.gif"}},
      {"\\\\server\\share\\a.gif", {"server", "share", "a.gif"}},
      {"pics\\sub/a.gif", {"pics", "sub", "a.gif"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_TRUE(PfNamesBelowRoot(c.mPath, &names)) << c.mPath;
    EXPECT_EQ(names, c.mNames) << c.mPath;
  }
  std::vector<std::string> names;
  EXPECT_FALSE(PfNamesBelowRoot("C:\\pics\\..\\a.gif", &names));
}

TEST(PfSystem, LongPathsTakeTheLongForm) {
  const std::string name(100, 'n');
  const std::string deep = "C:/" + name + "/" + name + "/../" + name + "/file.gif";
  const std::wstring wideName(100, L'n');
  struct Case {
    std::string path;
    std::wstring expected;
  };
  const Case cases[] = {
      {"C:/short/picture.gif", L"C:/short/picture.gif"},
      // Absolute, "\" only, ".." resolved: the long form is taken as it stands.
      {deep, L"\\\\?\\C:\\" + wideName + L"\\" + wideName + L"\\file.gif"},
      {"\\\\server\\share\\" + name + "\\" + name + "\\" + name + ".gif",
       L"\\\\?\\UNC\\server\\share\\" + wideName + L"\\" + wideName + L"\\" + wideName + L".gif"},
      {"\\\\?\\C:\\" + name + "\\" + name + "\\" + name,
       L"\\\\?\\C:\\" + wideName + L"\\" + wideName + L"\\" + wideName},
  };
  for (const Case& c : cases) EXPECT_EQ(PfSystemPath(c.path.c_str()), c.expected) << c.path;
}

TEST(PfSystem, ScratchFileLeavesNothingBehind) {
  const std::wstring mark = L"trimwise-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  const auto left = [&] {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
      if (entry.path().filename().wstring().starts_with(mark)) ++count;
    }
    return count;
  };
  int desc = 0;
  ASSERT_EQ(PfOpenScratchFile(&desc), 0);
  EXPECT_EQ(PfWrite(desc, "GIF89a", 6), 0);
  EXPECT_EQ(PfClose(desc), 0);
  EXPECT_EQ(left(), 0);
}

// The count follows the process's affinity mask, not the machine's
// processors.
TEST(PfSystem, UsableProcessorsFollowTheAffinityMask) {
  DWORD_PTR saved = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &saved, &system));
  ASSERT_NE(saved, 0u);
  const DWORD_PTR first = saved & (~saved + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), first));
  const uint32_t pinned = PfUsableProcessors();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), saved));
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
