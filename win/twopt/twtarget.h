// The file that the optimiser works on, from its load to its replacement:
// locked against other programs that take the lock, its bytes as loaded, and
// putting a smaller result in its place only while it is still that file.
#pragma once

#include <cstdint>
#include <vector>

#include "pffilelock.h"
#include "pfreplace.h"
#include "twcontext.h"
#include "twresult.h"

// How long the lock of a file that another program holds is waited for.
inline constexpr uint32_t kTwLockWaitMs = 2000;

class TwTargetFile {
 public:
  TwTargetFile() = default;
  TwTargetFile(const TwTargetFile&) = delete;
  TwTargetFile& operator=(const TwTargetFile&) = delete;

  // Locks the file at inFile and reads it whole, as it is when the lock is
  // held. kUnchanged with inSize when it is loaded; kBusy
  // when another holder kept the lock past kTwLockWaitMs, or another program
  // holds the file so that it cannot be read (EBUSY); kChanged when the
  // file is not inSize bytes any more or changed while it was read;
  // kUnreadable (with the error code) when it cannot be locked or read.
  TwResult Load(const PfPlace& inFile, uint32_t inSize);
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

  // Puts inSize bytes in place of the loaded file, backed up first through
  // inContext with the loaded bytes, as platform/pfreplace.h says: kSmaller
  // with inSize when it is written. Nothing is written (and no backup made)
  // when the file changed since it was loaded (kChanged), another program
  // holds it so that it cannot be written (kBusy) or replacing it would lose
  // what it is (kRefused); where only its owner or other names stand in
  // the way and the backup has been written, the file is rewritten in place.
  // A file that another program takes hold of after the backup is kBusy too,
  // and as it was. In a dry run (inContext) it stops after that first look:
  // kSmaller, and nothing is backed up or written. Failures of saving and of
  // the backup raise LmErrorCode.
  TwResult Replace(const TwFile& inFile, const std::vector<uint8_t>& inBytes,
                   const TwContext& inContext) const;
  // Puts inBytes (the optimised ones when inOptimised, else the bytes loaded)
  // at the file's output as a copy of the file, the file itself left as it
  // is: kSmaller with inBytes' size when they are written, or would be in a
  // dry run. Nothing is written when the file changed since it was loaded
  // (kChanged), or when the output's name holds the file itself or a file
  // that the context protects (kRefused). Failures of writing raise
  // LmErrorCode.
  TwResult WriteOutput(const TwFile& inFile, const std::vector<uint8_t>& inBytes, bool inOptimised,
                       const TwContext& inContext) const;

 private:
  PfFileLock mLock;
  std::vector<uint8_t> mBytes;
};

// Why a file whose output would replace an input is left as it is.
inline constexpr char kTwOutputIsInputReason[] = "its output would overwrite an input of this run";

// Puts inBytes in place of the file that inPath names (links followed) as
// TwTargetFile::Replace does, without a backup and without comparing it with
// a loaded file. A file that cannot be replaced keeping what it is raises
// code 14 (km_AccessDeniedErr).
void TwReplaceFile(const char* inPath, const std::vector<uint8_t>& inBytes);

// Raises a failed replacement's error as saving raises it: the open's code
// while the file, its folder or the temporary was reached, the file
// operation's after that; the error number goes with either.
[[noreturn]] void TwThrowReplaceFailure(const PfReplaceResult& inResult);
