// A temporary folder for tests of the batch driver, with both preference
// levels and the data folder inside it, and a user interface that records
// what the driver does with it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kappdriverview.h"
#include "kapprunend.h"
#include "mizerprefs.h"
#include "mizerui.h"
#include "temp_base.h"
#include "temp_dir.h"
#include "wnpref.h"

// What an optimiser stand-in that left a file of inSize bytes at inNewSize
// reports.
inline TwResult SizedResult(uint32_t inSize, uint32_t inNewSize) {
  return {inNewSize < inSize ? TwOutcome::kSmaller : TwOutcome::kUnchanged, inNewSize, 0, {}};
}

// A 1x1 GIF89a of 35 bytes with inBlocks between its global table and its
// image; without blocks, the optimiser cannot make it smaller.
inline std::string OnePixelGif(const std::string& inBlocks = "") {
  std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
  gif += inBlocks;
  gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
  gif += std::string("\x02\x02\x44\x01\x00\x3b", 6);
  return gif;
}

// A 1x1 GIF89a carrying a comment of inCommentBytes; the optimiser drops
// comments, so it always makes this file smaller.
inline std::string CommentedGif(size_t inCommentBytes) {
  std::string comment = "\x21\xfe";
  for (size_t left = inCommentBytes; left > 0;) {
    const size_t block = left < 255 ? left : 255;
    comment += static_cast<char>(block);
    comment += std::string(block, 'c');
    left -= block;
  }
  comment += '\0';
  return OnePixelGif(comment);
}

class MizerTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    mRoot = MakeTempFolder("mizer-test-");
    ASSERT_FALSE(mRoot.empty()) << "cannot make a folder under " << TempBase();
    setenv("XDG_CONFIG_DIRS", (mRoot + "/etc").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (mRoot + "/data").c_str(), 1);
    setenv("HOME", (mRoot + "/home").c_str(), 1);
    std::filesystem::create_directories(mRoot + "/files");
  }
  void TearDown() override { std::filesystem::remove_all(mRoot); }

  std::string Files() const { return mRoot + "/files"; }
  std::string LogPath() const { return mRoot + "/data/Tanager/TWIZLog.TXT"; }

  // A file of inSize bytes (or the given text) in the files folder; returns its path.
  std::string MakeFile(const std::string& inName, size_t inSize) {
    return MakeFileWith(inName, std::string(inSize, 'x'));
  }
  std::string MakeFileWith(const std::string& inName, const std::string& inText) {
    const std::string path = Files() + "/" + inName;
    std::ofstream(path, std::ios::binary) << inText;
    return path;
  }

  static std::string ReadText(const std::string& inPath) { return ReadFileText(inPath); }

  static WnPref Store() { return WnPref(kPrefProduct, kPrefVersion); }
  static void Store(const MizerSetting& inSetting, uint32_t inValue) {
    ASSERT_TRUE(Store().WriteInt(inSetting.mName, inValue));
  }
  // The stored value, or -1 when absent.
  static int64_t Stored(const MizerSetting& inSetting) {
    uint32_t value = 0;
    return Store().ReadInt(inSetting.mName, &value) ? static_cast<int64_t>(value) : -1;
  }

  std::string mRoot;
};

// Records every call, with the progress display's texts and the controls as
// the desktop program shows the driver's events; mOnPump runs inside each
// pump, as commands would. The message at the end of a run is recorded as
// the run's end, not shown.
class RecordingUI : public KAppDriverView {
 public:
  explicit RecordingUI(bool inHasProgress = true) : mHasProgress(inHasProgress) {}

  void PumpEvents() override {
    ++mPumps;
    if (mOnPump) mOnPump();
  }
  void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) override {
    mMessages.push_back(std::string(inCaption) + "|" + inText + (inIcon == kIconError ? "|E" : ""));
  }
  bool HasProgress() const override { return mHasProgress; }
  void EnableButton(int inId, bool inEnable) override { mEnabled[inId] = inEnable; }
  void EnableMenuItem(int inId, bool inEnable) override { mEnabled[inId] = inEnable; }
  void SetText(int inId, const char* inText) override {
    mTexts[inId] = inText;
    mTextLog.push_back(std::to_string(inId) + "=" + inText);
  }
  void SetStatus(const char* inText) override { mStatuses.push_back(inText); }
  void EndEventLoop() override { ++mLoopEnds; }
  void FileDone(const MizerFileResult& inResult) override {
    KAppDriverView::FileDone(inResult);
    mResults.push_back(inResult);
    mResultPaths.push_back(inResult.mPath);
  }
  void RunEnded(const MizerRunEnd& inEnd) override {
    EnableRunControls(false);
    mStatuses.push_back(KAppRunResultLine(inEnd));
    mRunEnds.push_back(inEnd);
  }

  bool mHasProgress;
  int mPumps = 0;
  int mLoopEnds = 0;
  std::function<void()> mOnPump;
  std::vector<std::string> mMessages;
  std::map<int, bool> mEnabled;
  std::map<int, std::string> mTexts;
  std::vector<std::string> mTextLog;
  std::vector<std::string> mStatuses;
  std::vector<MizerFileResult> mResults;  // mPath is only valid inside FileDone
  std::vector<std::string> mResultPaths;
  std::vector<MizerRunEnd> mRunEnds;
};
