// The platform's descriptor-level files on real files in a temporary folder:
// what LmFile stands on, alike on every platform.
#include "pffile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

std::vector<uint8_t> Bytes(size_t inSize) {
  std::vector<uint8_t> bytes(inSize);
  for (size_t i = 0; i < inSize; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
  return bytes;
}

// The whole file from the start of the descriptor.
std::vector<uint8_t> ReadAll(int inDesc) {
  int64_t position = -1;
  EXPECT_EQ(PfSeek(inDesc, 0, 0, &position), 0);
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    size_t got = 0;
    EXPECT_EQ(PfRead(inDesc, chunk, sizeof chunk, &got), 0);
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

class PfFileTest : public ::testing::Test {
 protected:
  TempDir mDir;
};

// Names the program meets: characters of no single code page (Cyrillic,
// Greek, Chinese, an emoji beyond the 16-bit range), and a path far beyond
// the 260 characters of the plain Windows form.
TEST_F(PfFileTest, NamesOfAnyScriptAndLength) {
  std::string deep = mDir.Path();
  while (deep.size() < 400) deep += "/folder-with-a-long-name-" + std::to_string(deep.size());
  ASSERT_TRUE(std::filesystem::create_directories(PathOf(deep)));
  const std::string paths[] = {
      mDir.File("\xd0\xba\xd0\xbe\xd1\x82 \xce\xb3\xce\xac\xcf\x84\xce\xb1 \xe7\x8c\xab "
                "\xf0\x9f\x90\x88.gif"),
      deep + "/picture.gif",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = Bytes(70000);
    int desc = 0;
    ASSERT_EQ(PfOpenFile(path.c_str(), PfAccess::kWrite, &desc), 0);
    EXPECT_EQ(PfWrite(desc, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(PfClose(desc), 0);
    // Another program sees the file under that name.
    EXPECT_EQ(ReadFileBytes(path), bytes);

    ASSERT_EQ(PfOpenFile(path.c_str(), PfAccess::kReadWrite, &desc), 0);
    int64_t length = 0;
    EXPECT_EQ(PfLength(desc, &length), 0);
    EXPECT_EQ(length, 70000);
    EXPECT_EQ(ReadAll(desc), bytes);
    EXPECT_EQ(PfClose(desc), 0);

    EXPECT_EQ(PfRemoveFile(path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf(path)));
    EXPECT_EQ(PfOpenFile(path.c_str(), PfAccess::kRead, &desc), ENOENT);
  }
}

TEST_F(PfFileTest, ScratchFileHoldsWhatIsWritten) {
  int desc = 0;
  ASSERT_EQ(PfOpenScratchFile(&desc), 0);
  const std::vector<uint8_t> bytes = Bytes(100000);
  EXPECT_EQ(PfWrite(desc, bytes.data(), bytes.size()), 0);
  int64_t position = 0;
  EXPECT_EQ(PfSeek(desc, 0, 1, &position), 0);
  EXPECT_EQ(position, 100000);
  EXPECT_EQ(PfSeek(desc, -10, 2, &position), 0);
  EXPECT_EQ(position, 99990);
  EXPECT_EQ(ReadAll(desc), bytes);
  int64_t length = 0;
  EXPECT_EQ(PfLength(desc, &length), 0);
  EXPECT_EQ(length, 100000);
  EXPECT_EQ(PfClose(desc), 0);
}

TEST_F(PfFileTest, FailuresGiveTheErrorNumber) {
  const std::string path = mDir.File("data");
  WriteFileBytes(path, Bytes(10));
  int reader = 0;
  ASSERT_EQ(PfOpenFile(path.c_str(), PfAccess::kRead, &reader), 0);
  int writer = 0;
  ASSERT_EQ(PfOpenFile(mDir.File("out").c_str(), PfAccess::kWrite, &writer), 0);
  uint8_t byte = 0;
  size_t got = 0;
  int64_t position = 0;
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  const Case cases[] = {
      {"open a missing file", PfOpenFile(mDir.File("missing").c_str(), PfAccess::kRead, &reader),
       ENOENT},
      {"open below a missing folder",
       PfOpenFile(mDir.File("none/x").c_str(), PfAccess::kWrite, &reader), ENOENT},
      {"write to a read-only descriptor", PfWrite(reader, "x", 1), EBADF},
      {"read from a write-only descriptor", PfRead(writer, &byte, 1, &got), EBADF},
      {"seek before the start", PfSeek(reader, -1, 0, &position), EINVAL},
      {"remove a missing file", PfRemoveFile(mDir.File("missing").c_str()), ENOENT},
  };
  for (const Case& test : cases) EXPECT_EQ(test.result, test.expected) << test.what;
  EXPECT_EQ(PfClose(reader), 0);
  EXPECT_EQ(PfClose(writer), 0);
  EXPECT_EQ(PfClose(reader), EBADF) << "closed already";
  EXPECT_EQ(ReadFileBytes(path), Bytes(10)) << "the failures changed nothing";
}

// The file layer takes descriptor 0 for "none": a program without standard
// input must still get a usable number.
TEST_F(PfFileTest, DescriptorZeroIsNeverHandedOut) {
  PfClose(0);
  const std::string path = mDir.File("first");
  WriteFileBytes(path, Bytes(5));
  int desc = -1;
  ASSERT_EQ(PfOpenFile(path.c_str(), PfAccess::kRead, &desc), 0);
  EXPECT_GT(desc, 0);
  EXPECT_EQ(ReadAll(desc), Bytes(5));
  int scratch = -1;
  ASSERT_EQ(PfOpenScratchFile(&scratch), 0);
  EXPECT_GT(scratch, 0);
  EXPECT_NE(scratch, desc);
  EXPECT_EQ(PfClose(desc), 0);
  EXPECT_EQ(PfClose(scratch), 0);
}

}  // namespace
