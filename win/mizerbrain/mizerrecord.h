// The record of the files Trimwise has written: the SHA-256 and the size of
// the bytes each optimised file was left with. Optimising a file again costs
// quality and time, so a file whose bytes are in the record is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mizersha256.h"

class MizerRecord {
 public:
  virtual ~MizerRecord() = default;

  // Whether bytes of this digest and size are in the record. Safe to call
  // from several threads at once.
  virtual bool Holds(const MizerDigest& inDigest, uint32_t inSize) = 0;
  // Puts them in the record; false when the record could not take them.
  // Safe to call from several threads at once.
  virtual bool Add(const MizerDigest& inDigest, uint32_t inSize) = 0;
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
