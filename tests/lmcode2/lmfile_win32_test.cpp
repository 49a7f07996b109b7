// LmFile on Windows: failed opens take their codes from the system's errors
// as the C runtime maps them, whether the cause is a missing file, a folder,
// another process holding the file open or the read-only attribute.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "lmerrorcode.h"
#include "lmfile.h"
#include "pfwin32.h"
#include "temp_dir.h"
#include "win32_process.h"

namespace {

// The code and sub-code of a failed open, or 0 and 0 when it opened.
std::pair<int32_t, int32_t> OpenFailure(const std::string& inPath, uint16_t inPerm) {
  LmFile file;
  file.SetPath(inPath.c_str());
  try {
    file.Open(inPerm);
  } catch (const LmErrorCode& error) {
    EXPECT_FALSE(file.IsOpen());
    return {error.GetCode(), error.GetSubCode()};
  }
  file.Close();
  return {0, 0};
}

TEST(LmFileWin32, FailedOpensMapTheSystemsErrors) {
  TempDir dir;
  const std::string plain = dir.File("plain.gif");
  WriteFileBytes(plain, {1, 2, 3});
  const std::string held = dir.File("held.gif");
  WriteFileBytes(held, {7, 8, 9});
  FileHeldOpen holder(held);

  struct Case {
    std::string path;
    uint16_t perm;
    int32_t code;
  };
  const Case cases[] = {
      {dir.File("missing.gif"), km_ReadPerm, km_FileNotFoundErr},
      {dir.File("missing.gif"), km_ReadPerm | km_WritePerm, km_FileNotFoundErr},
      {dir.File("no-folder/x.gif"), km_WritePerm, km_FileNotFoundErr},
      {plain + "/below", km_ReadPerm, km_FileNotFoundErr},
      {dir.Path(), km_WritePerm, km_AccessDeniedErr},
      {held, km_ReadPerm, km_AccessDeniedErr},
      {held, km_WritePerm, km_AccessDeniedErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFailure(c.path, c.perm), std::make_pair(c.code, 0))
        << c.path << " with permission " << c.perm;
  }
  holder.Release();
  EXPECT_EQ(OpenFailure(held, km_ReadPerm | km_WritePerm), std::make_pair(km_NoErr, 0))
      << "the file opens once the other process let it go";
  EXPECT_EQ(ReadFileBytes(held), std::vector<uint8_t>({7, 8, 9}));
}

TEST(LmFileWin32, ReadOnlyFileOpensForReadingOnly) {
  TempDir dir;
  const std::string readOnly = dir.File("read-only.gif");
  WriteFileBytes(readOnly, {4, 5, 6});
  ASSERT_TRUE(SetFileAttributesW(PfWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(OpenFailure(readOnly, km_ReadPerm), std::make_pair(km_NoErr, 0));
  // wine maps the attribute to the permission bits, which bind no root user.
  const HANDLE probe =
      CreateFileW(PfWide(readOnly).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(PfWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets the process write read-only files (wine run as root)";
  }
  EXPECT_EQ(OpenFailure(readOnly, km_WritePerm), std::make_pair(km_AccessDeniedErr, 0));
  EXPECT_EQ(OpenFailure(readOnly, km_ReadPerm | km_WritePerm),
            std::make_pair(km_AccessDeniedErr, 0));
  EXPECT_EQ(ReadFileBytes(readOnly), std::vector<uint8_t>({4, 5, 6}));
  SetFileAttributesW(PfWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
