// A frame record for image tests: it carries a value and counts the live
// records in a counter the test owns.
#pragma once

#include <cstring>

#include "lmimage.h"

class CountingFrameInfo : public LmImgFmtFrameInfo {
 public:
  explicit CountingFrameInfo(int* ioLive, int inValue = 0) : mLive(ioLive), mValue(inValue) {
    ++*mLive;
  }
  ~CountingFrameInfo() override { --*mLive; }
  void GetFormatName(char* outName, uint32_t inNameSize) const override {
    std::strncpy(outName, "TEST", inNameSize);
  }
  LmImgFmtFrameInfo* Clone() const override { return new CountingFrameInfo(mLive, mValue); }

  int* mLive;
  int mValue;
};
