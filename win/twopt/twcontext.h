// What the optimiser engine is handed by whoever calls it: the engine knows
// nothing of the batch driver, its settings or its user interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pfidentity.h"
#include "pfplace.h"
#include "twquality.h"

class TwPixelBudget;
class TwTaskRunner;

// A file that the optimiser is given.
struct TwFile {
  std::string mPath;  // as the caller names it, for messages
  PfPlace mFile;      // the regular file itself
  PfPlace mEntry;  // where the caller found it: mFile, or a link to it; its backup goes beside it
  // Where the result goes when the file itself is to stay as it is: the
  // optimised bytes, or the file's own bytes when it is not made smaller,
  // written as a copy of the file (its mode bits and attributes), never as
  // a backup. An empty name: the result replaces the file. The folder is null
  // in a dry run when it does not exist yet.
  PfPlace mOutput;

  bool HasOutput() const { return !mOutput.mName.empty(); }
};

// The decoded pixels (frames times their areas) one optimisation may hold
// when its caller sets no limit: about 1 GB of working memory.
inline constexpr uint64_t kTwDefaultMaxPixels = uint64_t(1) << 28;

// What a backup made of a file's old bytes.
struct TwBackup {
  bool mMade = false;  // they are on disk now
  // The backup took a name that was free: where and what it is, so that it
  // can be taken back when the file is not written after all.
  bool mNew = false;
  PfPlace mPlace;
  PfIdentity mIdentity;
};

struct TwContext {
  // Keeps inSize bytes at inBytes, the file inFile exactly as the engine
  // loaded and optimised it, before the engine first overwrites the file;
  // mMade when they are on disk now, not when no backup was made (none is
  // asked for, or an existing one is kept). May raise LmErrorCode, which ends
  // the optimisation of the file. Empty: no backup is made.
  std::function<TwBackup(const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize)>
      mMakeBackup;
  // Whether single images are cropped to their opaque pixels; asked at each
  // cropping, so that a changed setting applies at once. Empty: never.
  std::function<bool()> mAllowCrop;
  // A dry run: the file is optimised in memory and measured, and neither it
  // nor a backup is written.
  bool mDryRun = false;
  // Whether the optimised file keeps the modification time of the file it
  // replaces (or with an output, of the file optimised); asked at each
  // write. Empty: it gets the time of writing. A copy always keeps it.
  std::function<bool()> mKeepTimes = nullptr;
  // With an output: whether the file found at the output's name is one that
  // the output must not replace (an input of the run, or an output written
  // before). The file optimised itself is never replaced. Empty: no other.
  std::function<bool(const PfIdentity& inFound)> mProtected = nullptr;
  // The most decoded pixels of one file, asked once a file; a file that needs
  // more is not loaded. Empty: kTwDefaultMaxPixels.
  std::function<uint64_t()> mMaxPixels = nullptr;
  // Shared with the optimisations that run beside this one: a file is
  // decoded only once its pixels fit in what they leave. Null: none.
  TwPixelBudget* mPixelBudget = nullptr;
  // Threads lent for the work inside a file that splits into pieces (its
  // frames); the bytes written are the same with any number or none. Null:
  // the calling thread alone.
  TwTaskRunner* mRunner = nullptr;
  // What the file's optimisation trades for size, asked once a file. Empty:
  // the default passes.
  std::function<TwQuality()> mQuality = nullptr;
};
