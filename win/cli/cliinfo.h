// --info: what GIF files hold and whether the record of optimised files
// knows them, changing nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one GIF file holds, as its blocks declare it.
struct CliGifInfo {
  struct Frame {
    uint32_t mLeft, mTop, mWidth, mHeight;
    uint32_t mLocalColors;  // 0: the frame uses the global table
    bool mInterlaced;
    bool mHasControl;  // a graphic control extension: the fields below
    uint32_t mDelay;   // hundredths of a second
    uint32_t mDisposal;
    bool mTransparent;
    uint32_t mTransparentIndex;
    bool mUserInput;
    uint32_t mDataBytes;  // of LZW data
  };
  struct Extension {
    uint32_t mLabel;
    std::string mApplication;  // empty for other extensions
    uint32_t mDataBytes;
    uint32_t mBeforeFrame;  // counted from 0
  };
  uint64_t mSize = 0;
  bool mIs89a = false;
  uint32_t mWidth = 0, mHeight = 0;
  uint32_t mGlobalColors = 0;  // 0: no global table
  uint32_t mBackground = 0;
  uint32_t mAspect = 0;
  bool mHasLoop = false;
  uint32_t mLoopCount = 0;  // 0: for ever
  std::vector<std::string> mComments;
  std::vector<Frame> mFrames;
  std::vector<Extension> mExtensions;
  bool mInRecord = false;
};

// Reads inBytes as a GIF into outInfo (the record is not asked); 0, or the
// error code why it is not a readable GIF with its sub-code in outSubCode.
int32_t CliReadGifInfo(const std::vector<uint8_t>& inBytes, CliGifInfo* outInfo,
                       int32_t* outSubCode);
// The description as lines of text, the first naming inPath; and as a JSON
// object on one line.
std::string CliGifInfoText(const std::string& inPath, const CliGifInfo& inInfo);
std::string CliGifInfoJson(const std::string& inPath, const CliGifInfo& inInfo);

// Describes each of inPaths on standard output (as JSON with inJson); a path
// that is not a readable GIF is said on standard error. The exit status: 0,
// or 2 when a path could not be described.
int CliDescribeFiles(const std::vector<std::string>& inPaths, bool inJson);
