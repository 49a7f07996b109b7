// Where an encoder writes its bytes: a file (LmFile) or memory
// (LmByteVector), so that frames can be encoded apart and written later.
#pragma once

#include <cstdint>

class LmByteOutput {
 public:
  // Appends inCount bytes (none when inCount is 0 or less); failures raise
  // LmErrorCode.
  virtual void Write(const void* inBuffer, int32_t inCount) = 0;

 protected:
  LmByteOutput() = default;
  LmByteOutput(const LmByteOutput&) = default;
  LmByteOutput& operator=(const LmByteOutput&) = default;
  ~LmByteOutput() = default;
};
