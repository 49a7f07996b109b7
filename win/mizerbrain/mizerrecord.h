// The record of the files Trimwise has written: the SHA-256 and the size of
// the bytes each optimised file was left with. Optimising a file again costs
// quality and time, so a file whose bytes are in the record is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mizersha256.h"

// The quality that the record's entries without one were written with: the
// default level's name (mizerquality.h).
inline constexpr char kMizerRecordDefaultQuality[] = "normal";

class MizerRecord {
 public:
  virtual ~MizerRecord() = default;

  // Whether bytes of this digest and size are in the record, written with
  // the quality named inQuality (mizerquality.h): a file written losslessly
  // may still be optimised at a lossy level, and the other way round. Safe
  // to call from several threads at once.
  virtual bool HoldsAs(const MizerDigest& inDigest, uint32_t inSize,
                       const std::string& inQuality) = 0;
  // Puts them in the record with their quality; false when the record could
  // not take them. Safe to call from several threads at once.
  virtual bool AddAs(const MizerDigest& inDigest, uint32_t inSize,
                     const std::string& inQuality) = 0;

  // The same for the default quality.
  bool Holds(const MizerDigest& inDigest, uint32_t inSize) {
    return HoldsAs(inDigest, inSize, kMizerRecordDefaultQuality);
  }
  bool Add(const MizerDigest& inDigest, uint32_t inSize) {
    return AddAs(inDigest, inSize, kMizerRecordDefaultQuality);
  }
};

// Told, in words, what went wrong with the record; the run goes on.
using MizerRecordWarning = std::function<void(const std::string& inText)>;

// The record kept in the SQLite database at inPath, shared with other
// programs working at the same time (write-ahead logging; a writer waits
// briefly for another one, and when another program's write lasts longer,
// its entries wait and go in together once the record is free, at the latest
// when the record is closed: inWarn is told once). A missing file is created
// empty; a damaged one is removed and started afresh, and inWarn is told. With inReadOnly the file
// is only read, and a missing one gives null. Null also when the database cannot be opened at all
// (inWarn says why).
std::unique_ptr<MizerRecord> OpenSqliteRecord(const std::string& inPath, bool inReadOnly,
                                              const MizerRecordWarning& inWarn);
