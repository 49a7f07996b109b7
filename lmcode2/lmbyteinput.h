// Where a decoder reads its bytes: a file (LmFile) or bytes in memory
// (LmByteReader), so that frames can be decoded apart from their file.
#pragma once

#include <cstdint>

class LmByteInput {
 public:
  // Reads up to inCount bytes and returns how many were read; fewer than
  // inCount only at the end. A read that finds no byte at all raises
  // km_EndOfFileErr; a count of 0 returns 0.
  virtual int32_t Read(void* outBuffer, int32_t inCount) = 0;
  // Reads exactly one byte (km_EndOfFileErr at the end).
  uint8_t ReadOne() {
    uint8_t byte;
    Read(&byte, 1);
    return byte;
  }

 protected:
  LmByteInput() = default;
  LmByteInput(const LmByteInput&) = default;
  LmByteInput& operator=(const LmByteInput&) = default;
  ~LmByteInput() = default;
};
