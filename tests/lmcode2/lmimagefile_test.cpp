/*
 * Tests the protocol by which an image file base class drives a concrete format. RecordingFormat
 * stands in for a format: it logs the operations the base calls and writes single letters, so both
 * the call order and the resulting bytes can be compared. Reading goes from Open through the
 * global info, the scan and a seek to frame 0, then frame by frame. Writing needs the frame count
 * declared before the frames, and the trailer follows the last declared one. Live counters reveal
 * whether infos and images are deleted on normal and failing paths.
 */
#include "lmimagefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "counting_frame_info.h"
#include "lmerrorcode.h"
#include "lmindexedimage.h"
#include "temp_dir.h"

namespace {

// Counts its live instances through a pointer to the test's integer, which must outlive the
// object. Clones share the counter, so copies are counted too.
class CountingGlobalInfo : public LmImgFmtGlobalInfo {
 public:
  CountingGlobalInfo(int* ioLive, int inValue) : mLive(ioLive), mValue(inValue) { ++*mLive; }
  ~CountingGlobalInfo() override { --*mLive; }
  void GetFormatName(char* outName, uint32_t inNameSize) const override {
    std::strncpy(outName, "TEST", inNameSize);
  }
  LmImgFmtGlobalInfo* Clone() const override { return new CountingGlobalInfo(mLive, mValue); }

  int* mLive;
  int mValue;
};

// A one-pixel image that reports its own destruction, used to see whether the reader cleans up
// after an error.
class CountingImage : public LmIndexedImage {
 public:
  explicit CountingImage(int* ioLive) : LmIndexedImage(1, 1), mLive(ioLive) { ++*mLive; }
  ~CountingImage() override { --*mLive; }
  int* mLive;
};

// A format that records the operations the protocol calls and writes one
// letter for the header, each frame and the trailer.
class RecordingFormat : public LmImageFile {
 public:
  using LmImageFile::LmImageFile;

  void ScanFrames() override {
    mCalls.push_back("ScanFrames");
    // The scan sets the frame count itself, overriding a number declared before opening.
    mNumberOfFrames = mFramesInFile;
  }
  void ReadGlobalInfo() override {
    mCalls.push_back("ReadGlobalInfo");
    // The base takes ownership. The value 7 marks an info that came from reading, as opposed to 0
    // from NewGlobalInfo.
    SetGlobalInfo(new CountingGlobalInfo(&mLiveGlobals, 7));
  }
  void WriteGlobalInfo() override {
    mCalls.push_back("WriteGlobalInfo");
    Write("H", 1);
  }
  void WriteFrame(LmImage*, LmImgFmtFrameInfo* inFrameInfo) override {
    // The cast relies on the tests passing CountingFrameInfo objects; the value in the log tells
    // which info reached the format.
    mCalls.push_back("WriteFrame " +
                     std::to_string(static_cast<CountingFrameInfo*>(inFrameInfo)->mValue));
    Write("F", 1);
  }
  void WriteTrailer() override {
    mCalls.push_back("WriteTrailer");
    Write(";", 1);
  }
  void ReleaseFrameLocs() override { mCalls.push_back("ReleaseFrameLocs"); }
  const char* GetFormatName() const override { return "TEST"; }
  LmImgFmtFrameInfo* ReadFrameInfo() override {
    mCalls.push_back("ReadFrameInfo");
    return new CountingFrameInfo(&mLiveInfos, mCurrentFrameIndex);
  }
  LmImage* ReadFrameImage() override {
    mCalls.push_back("ReadFrameImage");
    return new CountingImage(&mLiveImages);
  }
  void SeekFrame(int32_t inIndex) override {
    mCalls.push_back("SeekFrame " + std::to_string(inIndex));
    // Throws before the index is changed, so a failed seek leaves the current frame as it was.
    if (inIndex == mFailingSeek) LmThrow(km_BadFormatErr);
    mCurrentFrameIndex = inIndex;
  }
  LmImgFmtGlobalInfo* NewGlobalInfo() override {
    mCalls.push_back("NewGlobalInfo");
    return new CountingGlobalInfo(&mLiveGlobals, 0);
  }
  LmImgFmtFrameInfo* NewFrameInfo(LmImage*) override {
    // Null imitates a format that cannot make a frame info.
    return mNoFrameInfo ? nullptr : new CountingFrameInfo(&mLiveInfos, 99);
  }
  bool CanWriteImage(LmImage*) override { return true; }

  int GlobalValue() const { return static_cast<const CountingGlobalInfo*>(mGlobalInfoPtr)->mValue; }
  bool HasGlobalInfo() const { return mGlobalInfoPtr != nullptr; }

  std::vector<std::string> mCalls;
  int32_t mFramesInFile = 3;
  int32_t mFailingSeek = -1;
  bool mNoFrameInfo = false;
  int mLiveGlobals = 0;
  int mLiveInfos = 0;
  int mLiveImages = 0;
};

using Calls = std::vector<std::string>;

class LmImageFileTest : public ::testing::Test {
 protected:
  std::string MakeFile() {
    const std::string path = mDir.File("frames");
    // One byte is enough: the file has to exist for Open, but the recording format does not look
    // at its content.
    WriteFileBytes(path, {0});
    return path;
  }
  TempDir mDir;
};

TEST_F(LmImageFileTest, ReadingScansOnceAndMovesFrameByFrame) {
  RecordingFormat file;
  file.SetPath(MakeFile().c_str());
  // The 9 must not survive opening for reading, as the scan finds 3 frames.
  file.SetNumberOfFrames(9);
  file.Open(km_ReadPerm);
  EXPECT_EQ(file.mCalls, Calls({"ReadGlobalInfo", "ScanFrames", "SeekFrame 0"}));
  EXPECT_EQ(file.GetNumberOfFrames(), 3);
  // The caller gets a copy of its own and has to delete it.
  LmImgFmtGlobalInfo* copy = file.GetGlobalInfo();
  EXPECT_EQ(static_cast<CountingGlobalInfo*>(copy)->mValue, 7);
  delete copy;

  file.mCalls.clear();
  // Each read moves on to the next frame, except after the last: the log ends without a "SeekFrame
  // 3".
  for (int i = 0; i < 3; ++i) delete file.ReadNextImage();
  EXPECT_EQ(file.mCalls,
            Calls({"ReadFrameInfo", "ReadFrameImage", "SeekFrame 1", "ReadFrameInfo",
                   "ReadFrameImage", "SeekFrame 2", "ReadFrameInfo", "ReadFrameImage"}));
  EXPECT_EQ(file.mLiveInfos, 0) << "the returned frame infos are deleted";

  file.mCalls.clear();
  file.Close();
  EXPECT_EQ(file.mCalls, Calls({"ReleaseFrameLocs"}));
  // Closing also resets the count, the index and the global info, so that the object starts
  // afresh.
  EXPECT_EQ(file.GetNumberOfFrames(), 0);
  EXPECT_EQ(file.GetCurrentFrameIndex(), 0);
  EXPECT_FALSE(file.HasGlobalInfo());
  EXPECT_EQ(file.mLiveGlobals, 0);
}

TEST_F(LmImageFileTest, FailedSeekToTheNextFrameDeletesTheImage) {
  RecordingFormat file;
  file.SetPath(MakeFile().c_str());
  // Frame 0 itself reads well; the error comes from the seek to frame 1, when the image already
  // exists. The caller gets no pointer to it, so ReadNextImage has to delete it.
  file.mFailingSeek = 1;
  file.Open(km_ReadPerm);
  try {
    delete file.ReadNextImage();
    ADD_FAILURE() << "no error";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_BadFormatErr);
  }
  EXPECT_EQ(file.mLiveImages, 0);
  EXPECT_TRUE(file.IsOpen()) << "closing is the caller's task";
  file.Close();
}

TEST_F(LmImageFileTest, WritingKeepsDeclarationsAndEndsWithTheLastDeclaredFrame) {
  struct Case {
    int32_t declared;
    int32_t written;
    const char* bytes;
  };
  // The trailer is tied to the declared count: with 3 declared and 2 written, the last declared
  // frame has not come and the ";" is absent.
  const Case cases[] = {{2, 2, "HFF;"}, {3, 2, "HFF"}, {1, 1, "HF;"}};
  for (const Case& test : cases) {
    const std::string path = mDir.File("out" + std::to_string(test.declared));
    RecordingFormat file;
    file.SetPath(path.c_str());
    file.SetScreenSize(320, 200);
    // Set before Open, so Open has no reason to ask the format for a default one.
    file.SetGlobalInfo(new CountingGlobalInfo(&file.mLiveGlobals, 5));
    file.SetNumberOfFrames(test.declared);
    file.Open(km_WritePerm);
    EXPECT_EQ(file.GetScreenWidth(), 320);
    EXPECT_EQ(file.GetScreenHeight(), 200);
    EXPECT_EQ(file.GetNumberOfFrames(), test.declared);
    EXPECT_EQ(file.GlobalValue(), 5) << "the declared global info is kept";
    int liveImages = 0;
    CountingImage image(&liveImages);
    for (int i = 0; i < test.written; ++i) {
      // The info lives on the stack, so WriteImage may use it but must not delete it.
      CountingFrameInfo info(&file.mLiveInfos, i);
      file.WriteImage(&image, &info);
    }
    file.Close();
    const std::string expected = test.bytes;
    EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>(expected.begin(), expected.end()))
        << test.declared << " declared, " << test.written << " written";
    // The first call is the header, which shows that NewGlobalInfo was not called.
    EXPECT_EQ(file.mCalls.front(), "WriteGlobalInfo");
  }
}

TEST_F(LmImageFileTest, CountingWithAFrameInfoMadeByTheFormat) {
  const std::string path = mDir.File("counted");
  RecordingFormat file;
  file.SetPath(path.c_str());
  file.SetNumberOfFrames(2);
  // Count-only writing adds up the length without creating the file.
  file.Open(km_WritePerm | km_CountOnlyPerm);
  // Opening makes a global info because none was declared, but the header waits for the first
  // frame.
  EXPECT_EQ(file.mCalls, Calls({"NewGlobalInfo"}));
  int liveImages = 0;
  CountingImage image(&liveImages);
  file.WriteImageWithNewInfo(&image);
  file.WriteImageWithNewInfo(&image);
  EXPECT_EQ(file.mLiveInfos, 0) << "the format's frame infos are deleted";
  EXPECT_EQ(file.mCalls.back(), "WriteTrailer");
  // Entries 0 and 1 are NewGlobalInfo and WriteGlobalInfo, so the first frame is entry 2; 99 is
  // the value given by NewFrameInfo.
  EXPECT_EQ(file.mCalls[2], "WriteFrame 99");
  file.Close();
  // Header, two frames and trailer make 1 + 2 + 1 = 4, and the length can still be read after
  // closing.
  EXPECT_EQ(file.GetLength(), 4);
  EXPECT_FALSE(std::filesystem::exists(path));

  RecordingFormat failing;
  failing.mNoFrameInfo = true;
  failing.SetNumberOfFrames(1);
  // No path is set, as counting touches no file.
  failing.Open(km_WritePerm | km_CountOnlyPerm);
  try {
    failing.WriteImageWithNewInfo(&image);
    ADD_FAILURE() << "no error";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_MemoryErr);
  }
  failing.Close();
}

TEST_F(LmImageFileTest, WriteErrorOnClosingStillClosesAndResets) {
  RecordingFormat file;
  // This Linux device can be opened, but writes to it fail with a full disk.
  file.SetPath("/dev/full");
  file.SetNumberOfFrames(1);
  file.Open(km_WritePerm);
  int liveImages = 0;
  CountingImage image(&liveImages);
  // Outside the try block: the few bytes stay buffered, and the error is expected when Close
  // flushes them.
  file.WriteImageWithNewInfo(&image);
  file.mCalls.clear();
  try {
    file.Close();
    ADD_FAILURE() << "no error";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_DiskFullErr);
  }
  EXPECT_FALSE(file.IsOpen());
  // The frame locations are released even though Close throws.
  EXPECT_EQ(file.mCalls, Calls({"ReleaseFrameLocs"}));
  EXPECT_EQ(file.GetNumberOfFrames(), 0);
  EXPECT_EQ(file.mLiveGlobals, 0);
}

TEST(LmImageFileDeathTest, PreconditionsReportTheirCondition) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The patterns are regular expressions matched against the condition's text, hence the escaped
  // parentheses. Reading and writing are mutually exclusive.
  EXPECT_DEATH(
      {
        RecordingFormat file;
        file.Open(km_ReadPerm | km_WritePerm);
      },
      "inPerm & km_ReadPerm\\) && \\(inPerm & km_WritePerm");
  // Two frames are declared and three written: at the third the index is 2, and 2 < 2 fails.
  EXPECT_DEATH(
      {
        RecordingFormat file;
        file.SetNumberOfFrames(2);
        file.Open(km_WritePerm | km_CountOnlyPerm);
        int live = 0;
        CountingImage image(&live);
        for (int i = 0; i < 3; ++i) file.WriteImageWithNewInfo(&image);
      },
      "mCurrentFrameIndex < mNumberOfFrames");
  // The screen size may be set while the file is closed or open for writing, not while reading.
  EXPECT_DEATH(
      {
        RecordingFormat file;
        file.SetPath("/dev/null");
        file.Open(km_ReadPerm);
        file.SetScreenSize(1, 1);
      },
      "IsOpen\\(\\)\\) \\|\\| \\(mFilePerm & km_WritePerm");
}

}  // namespace
