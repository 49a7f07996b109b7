#include "lmfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lmerrorcode.h"
#include "pffile.h"
#include "temp_dir.h"

namespace {

// Runs inAction and checks that it raises inCode (and inSubCode when >= 0).
void ExpectError(const std::function<void()>& inAction, int32_t inCode, int32_t inSubCode,
                 const std::string& inWhat) {
  try {
    inAction();
    ADD_FAILURE() << inWhat << ": no error";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), inCode) << inWhat;
    if (inSubCode >= 0) {
      EXPECT_EQ(error.GetSubCode(), inSubCode) << inWhat;
    }
  }
}

std::vector<uint8_t> Pattern(size_t inSize) {
  std::vector<uint8_t> bytes(inSize);
  for (size_t i = 0; i < inSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class LmFileTest : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& inName, const std::vector<uint8_t>& inBytes) {
    const std::string path = mDir.File(inName);
    WriteFileBytes(path, inBytes);
    return path;
  }

  TempDir mDir;
};

TEST_F(LmFileTest, LocatorCopiesOwnPaths) {
  LmFileLocator locator;
  EXPECT_FALSE(locator.IsSpecified());
  EXPECT_EQ(locator.GetPath(), nullptr);
  locator.SetPath("/a/b.gif");
  LmFile file(locator);
  locator.SetPath("/other.gif");
  ASSERT_TRUE(file.IsSpecified());
  EXPECT_STREQ(file.GetPath(), "/a/b.gif");
  LmFileLocator copy(locator);
  locator.Clear();
  EXPECT_FALSE(locator.IsSpecified());
  EXPECT_EQ(locator.GetPath(), nullptr);
  EXPECT_STREQ(copy.GetPath(), "/other.gif");
}

TEST_F(LmFileTest, CountingModeCountsWithoutAFile) {
  const std::string path = mDir.File("never.gif");
  LmFile file;
  file.SetPath(path.c_str());
  file.Open(km_WritePerm | km_CountOnlyPerm);
  const std::vector<uint8_t> bytes(256, 1);
  file.Write(bytes.data(), 3);
  file.Write(bytes.data(), 256);
  file.Write(bytes.data(), 1);
  EXPECT_EQ(file.GetLength(), 260);
  file.Close();
  EXPECT_EQ(file.GetLength(), 260);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A new open starts the count again.
  file.Open(km_WritePerm | km_CountOnlyPerm);
  EXPECT_EQ(file.GetLength(), 0);
  file.Close();
}

TEST_F(LmFileTest, StateAndPermissionErrors) {
  const std::string path = MakeFile("data", Pattern(10));
  uint8_t byte = 0;
  struct Case {
    const char* name;
    uint16_t openPerm;  // 0: left closed
    std::function<void(LmFile&)> action;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"read closed", 0, [&](LmFile& f) { f.Read(&byte, 1); }, km_NotOpenErr},
      {"write closed", 0, [&](LmFile& f) { f.Write(&byte, 1); }, km_NotOpenErr},
      {"seek closed", 0, [](LmFile& f) { f.Seek(0, 0); }, km_NotOpenErr},
      {"tell closed", 0, [](LmFile& f) { f.Tell(); }, km_NotOpenErr},
      {"length closed", 0, [](LmFile& f) { f.GetLength(); }, km_NotOpenErr},
      {"close closed", 0, [](LmFile& f) { f.Close(); }, km_NotOpenErr},
      {"write read-only", km_ReadPerm, [&](LmFile& f) { f.Write(&byte, 1); }, km_WrongPermErr},
      {"read write-only", km_WritePerm, [&](LmFile& f) { f.Read(&byte, 1); }, km_WrongPermErr},
      {"read counting", km_WritePerm | km_CountOnlyPerm, [&](LmFile& f) { f.Read(&byte, 1); },
       km_WrongPermErr},
      {"seek mode 3", km_ReadPerm, [](LmFile& f) { f.Seek(3, 0); }, km_BadParamErr},
      {"seek before start", km_ReadPerm, [](LmFile& f) { f.Seek(1, -1); }, km_BadParamErr},
      {"open open", km_ReadPerm, [](LmFile& f) { f.Open(km_ReadPerm); }, km_AlreadyOpenErr},
      {"open open for counting", km_ReadPerm,
       [](LmFile& f) { f.Open(km_WritePerm | km_CountOnlyPerm); }, km_AlreadyOpenErr},
      {"delete open", km_ReadPerm, [](LmFile& f) { f.Delete(); }, km_AlreadyOpenErr},
      {"open with no permission", 0, [](LmFile& f) { f.Open(0); }, km_PermissionErr},
      {"open count bit alone", 0, [](LmFile& f) { f.Open(km_CountOnlyPerm); }, km_PermissionErr},
      {"open read and count", 0, [](LmFile& f) { f.Open(km_ReadPerm | km_CountOnlyPerm); },
       km_PermissionErr},
  };
  for (const Case& test : cases) {
    // Opening for writing empties the file, so those cases get their own.
    const std::string own = mDir.File("scratch");
    LmFile file;
    file.SetPath((test.openPerm & km_WritePerm) ? own.c_str() : path.c_str());
    if (test.openPerm != 0) file.Open(test.openPerm);
    ExpectError([&] { test.action(file); }, test.code, -1, test.name);
    // The file is left as it was.
    EXPECT_EQ(file.IsOpen(), test.openPerm != 0) << test.name;
    if (test.openPerm == km_ReadPerm) {
      EXPECT_EQ(file.Read(&byte, 1), 1) << test.name;
      EXPECT_EQ(byte, Pattern(10)[0]) << test.name;
    }
  }
  EXPECT_EQ(ReadFileBytes(path), Pattern(10)) << "nothing written by the failures";

  LmFile unspecified;
  ExpectError([&] { unspecified.Open(km_ReadPerm); }, km_FileNotSpecifiedErr, 0, "open unnamed");
  ExpectError([&] { unspecified.Delete(); }, km_FileNotSpecifiedErr, 0, "delete unnamed");
}

TEST_F(LmFileTest, FailedOpensMapTheErrorNumberWithoutSubCode) {
  const std::string plain = MakeFile("plain", {1, 2, 3});
  struct Case {
    std::string path;
    uint16_t perm;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {mDir.File("missing"), km_ReadPerm, km_FileNotFoundErr},
      {mDir.File("missing"), km_ReadPerm | km_WritePerm, km_FileNotFoundErr},
      {plain + "/below", km_ReadPerm, km_GeneralErr},  // ENOTDIR
      {mDir.Path(), km_WritePerm, km_GeneralErr},      // EISDIR
  };
  for (const Case& test : cases) {
    LmFile file;
    file.SetPath(test.path.c_str());
    ExpectError([&] { file.Open(test.perm); }, test.code, 0, test.path);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(LmFileTest, WritingCreatesOrEmptiesAndDeleteRemoves) {
  const std::string path = MakeFile("old", Pattern(5000));
  LmFile file;
  file.SetPath(path.c_str());
  file.Open(km_WritePerm);
  EXPECT_EQ(file.GetLength(), 0);
  file.Write("GIF", 3);
  EXPECT_EQ(file.GetLength(), 3);
  EXPECT_EQ(file.GetByteCount(), 3u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'G', 'I', 'F'}));
  EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write),
            std::filesystem::perms::owner_write);

  file.Delete();
  EXPECT_FALSE(std::filesystem::exists(path));
  file.Delete();  // a missing file is not an error
}

TEST_F(LmFileTest, ShortReadAtTheEndThenEndOfFile) {
  const std::string path = MakeFile("four", {1, 2, 3, 4});
  LmFile file;
  file.SetPath(path.c_str());
  file.Open(km_ReadPerm);
  uint8_t buffer[10] = {};
  EXPECT_EQ(file.Read(buffer, 10), 4);
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(file.Read(buffer, 0), 0);
  ExpectError([&] { file.Read(buffer, 10); }, km_EndOfFileErr, 0, "read at end");
  ExpectError([&] { file.ReadByte(); }, km_EndOfFileErr, 0, "byte at end");
  file.Close();
}

// Random reads, writes and seeks against a model of the file's bytes, with
// sizes around and beyond the read-ahead buffer.
TEST_F(LmFileTest, BufferedAccessMatchesAModel) {
  for (uint16_t perm : {km_ReadPerm, static_cast<uint16_t>(km_ReadPerm | km_WritePerm)}) {
    std::vector<uint8_t> model = Pattern(100003);
    const std::string path = MakeFile("model", model);
    LmFile file;
    file.SetPath(path.c_str());
    file.Open(perm);
    std::mt19937 random(perm);
    int64_t position = 0;
    const int sizes[] = {1, 2, 3, 255, 4096, 32767, 32768, 40000};
    for (int step = 0; step < 3000; ++step) {
      const std::string where = "step " + std::to_string(step);
      const int kind = static_cast<int>(random() % ((perm & km_WritePerm) ? 6 : 5));
      const int size = sizes[random() % std::size(sizes)];
      if (kind == 0) {
        if (position >= static_cast<int64_t>(model.size())) {
          ExpectError([&] { file.ReadByte(); }, km_EndOfFileErr, 0, where);
        } else {
          ASSERT_EQ(file.ReadByte(), model[static_cast<size_t>(position)]) << where;
          ++position;
        }
      } else if (kind == 1) {
        std::vector<uint8_t> got(static_cast<size_t>(size));
        if (position >= static_cast<int64_t>(model.size())) {
          ExpectError([&] { file.Read(got.data(), size); }, km_EndOfFileErr, 0, where);
          continue;
        }
        const int32_t count = file.Read(got.data(), size);
        const int64_t expected =
            std::min<int64_t>(size, static_cast<int64_t>(model.size()) - position);
        ASSERT_EQ(count, expected) << where;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + count, model.begin() + position))
            << where;
        position += count;
      } else if (kind == 2 || kind == 3) {
        const int mode = static_cast<int>(random() % 3);
        const int64_t base = mode == 0   ? 0
                             : mode == 1 ? position
                                         : static_cast<int64_t>(model.size());
        const int32_t offset = static_cast<int32_t>(random() % 120000) - (mode == 0 ? 0 : 60000);
        if (base + offset < 0) {
          ExpectError([&] { file.Seek(mode, offset); }, km_BadParamErr, EINVAL, where);
        } else {
          position = base + offset;
          ASSERT_EQ(file.Seek(mode, offset), position) << where;
        }
      } else if (kind == 4) {
        ASSERT_EQ(file.Tell(), position) << where;
        ASSERT_EQ(file.GetLength(), static_cast<int32_t>(model.size())) << where;
      } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>(step));
        file.Write(bytes.data(), size);
        if (model.size() < static_cast<size_t>(position + size)) {
          model.resize(static_cast<size_t>(position + size), 0);
        }
        std::copy(bytes.begin(), bytes.end(), model.begin() + position);
        position += size;
      }
    }
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), model) << "perm " << perm;
  }
}

TEST_F(LmFileTest, WriteErrorsCarryTheErrorNumber) {
  LmFile small;
  small.SetPath("/dev/full");
  small.Open(km_WritePerm);
  small.Write("abc", 3);
  // A buffered write fails when it reaches the device; the file is closed
  // all the same so that the caller can remove it.
  ExpectError([&] { small.Close(); }, km_DiskFullErr, ENOSPC, "close after small write");
  EXPECT_FALSE(small.IsOpen());

  LmFile large;
  large.SetPath("/dev/full");
  large.Open(km_WritePerm);
  const std::vector<uint8_t> bytes(100000, 7);
  ExpectError([&] { large.Write(bytes.data(), 100000); }, km_DiskFullErr, ENOSPC, "large write");
  EXPECT_TRUE(large.IsOpen());
  large.Close();
}

TEST_F(LmFileTest, HandedOverDescriptors) {
  const std::string path = MakeFile("desc", Pattern(1000));
  // A read error maps the error number: a write-only descriptor gives EBADF.
  int writeOnly = 0;
  ASSERT_EQ(PfOpenFile(mDir.File("write-only").c_str(), PfAccess::kWrite, &writeOnly), 0);
  int64_t length = 0;
  {
    LmFile file;
    file.Open(km_ReadPerm, false, writeOnly);
    uint8_t byte;
    ExpectError([&] { file.Read(&byte, 1); }, km_BadFileHandleErr, EBADF, "read write-only");
    file.Close();
    EXPECT_EQ(PfLength(writeOnly, &length), 0) << "not owned, still open";
  }
  PfClose(writeOnly);

  // The position of a descriptor handed over is where its owner left it.
  int reader = 0;
  ASSERT_EQ(PfOpenFile(path.c_str(), PfAccess::kRead, &reader), 0);
  int64_t position = 0;
  ASSERT_EQ(PfSeek(reader, 600, 0, &position), 0);
  LmFile file;
  file.Open(km_ReadPerm, true, reader);
  EXPECT_EQ(file.ReadByte(), Pattern(1000)[600]);
  EXPECT_EQ(file.Tell(), 601);
  file.Close();
  EXPECT_EQ(PfLength(reader, &length), EBADF) << "owned, closed";

  // A close that fails leaves the file marked open; the next Close ends it.
  LmFile broken;
  broken.Open(km_ReadPerm, true, 987);
  ExpectError([&] { broken.Close(); }, km_BadFileHandleErr, EBADF, "close of a bad descriptor");
  EXPECT_TRUE(broken.IsOpen());
  broken.Close();
  EXPECT_FALSE(broken.IsOpen());
}

}  // namespace
