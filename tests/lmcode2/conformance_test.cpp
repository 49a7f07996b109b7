// The public GIF conformance suite: what the reader knows of each case (screen,
// version, loop, comments, delays) and every frame decoded and composited the
// way a browser shows it, against the suite's expected pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_test_support.h"

namespace {

// Where the suite expects a renderer's convention rather than what the
// stream holds, or where a damaged stream is refused.
enum class Kind {
  kNone,
  // The file is refused with mCode.
  kRefused,
  // An image without a delay is shown together with the images after it, up
  // to one with a delay.
  kMergedImages,
  // The suite's renderer rejects the file; the stream itself is valid.
  kRendererRejects,
  // The file holds no image; the renderer shows the empty canvas as a frame.
  kEmptyCanvas,
  // The loop count is the renderer's: the file has no NETSCAPE2.0 block.
  kRendererLoop,
};

struct Difference {
  const char* mCase;
  Kind mKind;
  int32_t mCode;
  const char* mReason;
};

const Difference kDifferences[] = {
    {"no-data", Kind::kEmptyCanvas, km_NoErr, "a screen without images is no frame to us"},
    {"image-zero-width", Kind::kRefused, km_EndOfFileErr,
     "the file ends right after the image descriptor, before the image data"},
    {"image-zero-height", Kind::kRefused, km_EndOfFileErr,
     "the file ends inside the local colour table"},
    {"image-zero-size", Kind::kRefused, km_EndOfFileErr,
     "the file ends inside the local colour table"},
    {"image-outside-bg", Kind::kRefused, km_BadFormatErr,
     "a frame outside the logical screen is refused, renderers clip it"},
    {"image-overlap-bg", Kind::kRefused, km_BadFormatErr,
     "a frame reaching past the logical screen is refused, renderers clip it"},
    {"invalid-colors", Kind::kRefused, km_BadFormatErr,
     "a pixel beyond the colour table is damaged data"},
    {"images-combine", Kind::kMergedImages, km_NoErr,
     "four images without control extensions are shown as one frame"},
    {"images-overlap", Kind::kMergedImages, km_NoErr,
     "two images without control extensions are shown as one frame"},
    {"high-color", Kind::kMergedImages, km_NoErr,
     "four tiles without control extensions are shown as one frame"},
    {"animation-multi-image", Kind::kMergedImages, km_NoErr,
     "an image without a control extension is shown with the delayed image after it"},
    {"animation-multi-image-explicit-zero-delay", Kind::kMergedImages, km_NoErr,
     "an image with delay 0 is shown with the delayed image after it"},
    {"dispose-restore-previous", Kind::kMergedImages, km_NoErr,
     "the background image without a delay is shown with the first delayed image"},
    {"invalid-code", Kind::kRefused, km_BadFormatErr, "a code beyond the table is damaged data"},
    {"overflow-codes", Kind::kRefused, km_BadFormatErr, "a code beyond the table is damaged data"},
    {"overflow-codes-max", Kind::kRefused, km_BadFormatErr,
     "a code beyond the table is damaged data"},
    {"gif87a-animation", Kind::kRendererLoop, km_NoErr,
     "images without delays are forced into an endless animation by renderers"},
    {"plain-text", Kind::kRendererRejects, km_NoErr,
     "the renderer refuses plain text extensions, which the reader skips"},
    {"loop-animexts", Kind::kRendererLoop, km_NoErr,
     "the loop count is in an ANIMEXTS1.0 block, which only renderers read"},
};

const Difference* FindDifference(const std::string& inCase) {
  for (const Difference& difference : kDifferences) {
    if (inCase == difference.mCase) return &difference;
  }
  return nullptr;
}

// The suite writes a comment quoted, with \xNN for bytes that are not text.
std::string CommentBytes(const std::string& inQuoted) {
  const std::string text = inQuoted.substr(1, inQuoted.size() - 2);
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
      bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

std::string LoopCountText(const LmGIFGlobalInfo& inInfo) {
  if (!inInfo.mHasLoop) return "0";
  return inInfo.mLoopCount == 0 ? "infinite" : std::to_string(inInfo.mLoopCount);
}

class Conformance : public testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesExpectedFrames) {
  const ConformanceCase conf(GetParam());
  const Difference* difference = FindDifference(GetParam());
  const Kind kind = difference != nullptr ? difference->mKind : Kind::kNone;
  if (difference != nullptr) RecordProperty("difference", difference->mReason);

  LoadedGIF gif;
  int32_t code = km_NoErr;
  try {
    gif = LoadGIF(conf.GIFPath());
  } catch (const LmErrorCode& error) {
    code = error.GetCode();
  }
  if (kind == Kind::kRefused) {
    EXPECT_EQ(code, difference->mCode) << difference->mReason;
    return;
  }
  ASSERT_EQ(code, km_NoErr);

  EXPECT_EQ(gif.mWidth, std::stoi(conf.Get("config", "width")));
  EXPECT_EQ(gif.mHeight, std::stoi(conf.Get("config", "height")));
  EXPECT_EQ(gif.mGlobal->mIs89a ? "GIF89a" : "GIF87a", conf.Get("config", "version"));
  if (kind != Kind::kRendererLoop) {
    EXPECT_EQ(LoopCountText(*gif.mGlobal), conf.Get("config", "loop-count"));
  } else {
    EXPECT_EQ(gif.mGlobal->mHasLoop, 0);
  }
  if (conf.Has("config", "comment")) {
    ASSERT_EQ(gif.mGlobal->GetCommentCount(), 1);
    const LmGIFComment& comment = *gif.mGlobal->GetComment(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment.mTextPtr), comment.mLength),
              CommentBytes(conf.Get("config", "comment")));
  } else {
    EXPECT_EQ(gif.mGlobal->GetCommentCount(), 0);
  }

  const std::vector<std::string> frames = conf.Frames();
  if (kind == Kind::kRendererRejects) {
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(gif.mImages.empty());
    return;
  }
  if (kind == Kind::kEmptyCanvas) {
    EXPECT_TRUE(gif.mImages.empty());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(conf.FramePixels(frames[0]), RGBAImage(gif.mWidth * gif.mHeight * 4u, 0));
    return;
  }

  // The frames shown: one per image, or with merged images one per image
  // with a delay and one for the last image.
  const std::vector<RGBAImage> composed = Composite(gif);
  std::vector<RGBAImage> shown;
  std::vector<uint16_t> delays;
  for (size_t i = 0; i < composed.size(); ++i) {
    const bool endsFrame =
        kind != Kind::kMergedImages || gif.Info(i).mDelay != 0 || i + 1 == composed.size();
    if (endsFrame) {
      shown.push_back(composed[i]);
      delays.push_back(gif.Info(i).mDelay);
    }
  }
  ASSERT_EQ(shown.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(shown[i], conf.FramePixels(frames[i]));
    const std::string delay = conf.Get(frames[i], "delay");
    EXPECT_EQ(delays[i], delay.empty() ? 0 : std::stoi(delay));
  }
}

INSTANTIATE_TEST_SUITE_P(Suite, Conformance, testing::ValuesIn(ConformanceCaseNames()),
                         [](const testing::TestParamInfo<std::string>& inInfo) {
                           std::string name = inInfo.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
