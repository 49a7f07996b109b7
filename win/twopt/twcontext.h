// What the optimiser engine is handed by whoever calls it: the engine knows
// nothing of the batch driver, its settings or its user interface.
#pragma once

#include <functional>

struct TwContext {
  // Keeps the bytes of the file at inPath before the engine first overwrites
  // it; may raise LmErrorCode, which ends the optimisation of the file. Empty:
  // no backup is made.
  std::function<void(const char* inPath)> mMakeBackup;
  // Whether single images are cropped to their opaque pixels; asked at each
  // cropping, so that a changed setting applies at once. Empty: never.
  std::function<bool()> mAllowCrop;
};
