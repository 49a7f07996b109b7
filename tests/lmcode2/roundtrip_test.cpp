// Read, write and read again: what a read followed by a write keeps, for
// every file of the corpus that reads; and the written file seen by Pillow
// shows the pixels Pillow shows for the original.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif_test_support.h"

namespace {

std::vector<uint8_t> TableBytes(const LmColorTable& inTable) {
  const uint8_t* bytes = inTable.GetBytes();
  return bytes == nullptr ? std::vector<uint8_t>()
                          : std::vector<uint8_t>(bytes, bytes + inTable.GetSize() * 3);
}

std::vector<std::string> CommentTexts(const LmGIFGlobalInfo& inInfo, bool inSkipEmpty) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < inInfo.GetCommentCount(); ++i) {
    const LmGIFComment& comment = *inInfo.GetComment(i);
    if (inSkipEmpty && comment.mLength == 0) continue;
    texts.emplace_back(reinterpret_cast<const char*>(comment.mTextPtr), comment.mLength);
  }
  return texts;
}

// Everything of the first read that the second read must show again.
void ExpectKept(const LoadedGIF& inOriginal, const LoadedGIF& inCopy) {
  EXPECT_EQ(inCopy.mWidth, inOriginal.mWidth);
  EXPECT_EQ(inCopy.mHeight, inOriginal.mHeight);
  const LmGIFGlobalInfo& original = *inOriginal.mGlobal;
  const LmGIFGlobalInfo& copy = *inCopy.mGlobal;
  EXPECT_EQ(copy.mIs89a, original.mIs89a);
  EXPECT_EQ(copy.mHasColorTable, original.mHasColorTable);
  if (original.mHasColorTable) {
    EXPECT_EQ(copy.mColorResolution, original.mColorResolution);
    EXPECT_EQ(copy.mSortFlag, original.mSortFlag);
    EXPECT_EQ(copy.mColorTableSize, original.mColorTableSize);
    EXPECT_EQ(TableBytes(copy.mColorTable), TableBytes(original.mColorTable));
  }
  EXPECT_EQ(copy.mBackgroundIndex, original.mBackgroundIndex);
  EXPECT_EQ(copy.mAspectRatio, original.mAspectRatio);
  EXPECT_EQ(copy.mHasLoop, original.mHasLoop);
  EXPECT_EQ(copy.mLoopCount, original.mLoopCount);
  EXPECT_EQ(CommentTexts(copy, false), CommentTexts(original, true));

  ASSERT_EQ(inCopy.mImages.size(), inOriginal.mImages.size());
  for (size_t i = 0; i < inOriginal.mImages.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const LmGIFFrameInfo& before = inOriginal.Info(i);
    const LmGIFFrameInfo& after = inCopy.Info(i);
    EXPECT_EQ(after.mLeft, before.mLeft);
    EXPECT_EQ(after.mTop, before.mTop);
    EXPECT_EQ(after.mWidth, before.mWidth);
    EXPECT_EQ(after.mHeight, before.mHeight);
    EXPECT_EQ(after.mHasColorTable, before.mHasColorTable);
    EXPECT_EQ(TableBytes(after.mColorTable), TableBytes(before.mColorTable));
    EXPECT_EQ(after.mSortFlag, before.mSortFlag);
    EXPECT_EQ(after.mInterlaced, before.mInterlaced);
    EXPECT_EQ(after.mHasControl, before.mHasControl);
    EXPECT_EQ(after.mDelay, before.mDelay);
    EXPECT_EQ(after.mUserInput, before.mUserInput);
    EXPECT_EQ(after.mDisposal, before.mDisposal);
    EXPECT_EQ(after.mTransparent, before.mTransparent);
    EXPECT_EQ(after.mTransparentIndex, before.mTransparentIndex);
    EXPECT_EQ(TableBytes(inCopy.mImages[i]->GetColorTable()),
              TableBytes(inOriginal.mImages[i]->GetColorTable()));
    EXPECT_EQ(PixelsOf(*inCopy.mImages[i]), PixelsOf(*inOriginal.mImages[i]));
  }
}

// The files that the reader accepts and that hold an image (a file written
// without images is empty: its header goes out with the first image).
std::vector<std::string> ReadableFiles(const std::vector<std::string>& inPaths) {
  std::vector<std::string> readable;
  for (const std::string& path : inPaths) {
    try {
      if (!LoadGIF(path).mImages.empty()) readable.push_back(path);
    } catch (const LmErrorCode&) {
    }
  }
  return readable;
}

std::vector<std::string> ConformanceFiles() {
  std::vector<std::string> paths;
  for (const std::string& name : ConformanceCaseNames()) {
    paths.push_back(ConformanceCase(name).GIFPath());
  }
  return ReadableFiles(paths);
}

std::vector<std::string> HostileFiles() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusPath("malformed"))) {
    if (entry.path().extension() == ".gif") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return ReadableFiles(paths);
}

std::string TestName(const testing::TestParamInfo<std::string>& inInfo) {
  std::string name = std::filesystem::path(inInfo.param).stem().string();
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class RoundTrip : public testing::TestWithParam<std::string> {
 protected:
  // Reads the file, writes it through LmGIFFile and reads the copy.
  void ReadWriteRead() {
    mOriginal = LoadGIF(GetParam());
    SaveGIF(mCopyPath, mOriginal);
    mCopy = LoadGIF(mCopyPath);
  }

  TempDir mDir;
  const std::string mCopyPath = mDir.File("copy.gif");
  LoadedGIF mOriginal;
  LoadedGIF mCopy;
};

class ConformanceRoundTrip : public RoundTrip {};
class HostileRoundTrip : public RoundTrip {};

TEST_P(ConformanceRoundTrip, KeepsFileAndPixelsAsPillowSeesThem) {
  ASSERT_NO_THROW(ReadWriteRead());
  ExpectKept(mOriginal, mCopy);

  std::vector<RGBAImage> originalFrames, copyFrames;
  ASSERT_TRUE(PillowFrames(GetParam(), mDir.File("original"), &originalFrames));
  ASSERT_TRUE(PillowFrames(mCopyPath, mDir.File("copy"), &copyFrames))
      << "Pillow cannot read the written file";
  ASSERT_EQ(copyFrames.size(), originalFrames.size());
  for (size_t i = 0; i < copyFrames.size(); ++i) {
    EXPECT_EQ(copyFrames[i], originalFrames[i]) << "frame " << i;
  }
}

TEST_P(HostileRoundTrip, KeepsFile) {
  ASSERT_NO_THROW(ReadWriteRead());
  ExpectKept(mOriginal, mCopy);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConformanceRoundTrip, testing::ValuesIn(ConformanceFiles()),
                         TestName);
INSTANTIATE_TEST_SUITE_P(Corpus, HostileRoundTrip, testing::ValuesIn(HostileFiles()), TestName);

}  // namespace
