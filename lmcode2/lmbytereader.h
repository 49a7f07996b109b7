// Bytes in memory read as a file reads them, from a position on to their
// end; the bytes stay the caller's.
#pragma once

#include <cstdint>

#include "lmbyteinput.h"

class LmByteReader final : public LmByteInput {
 public:
  // The inCount bytes at inBytes, read from inPosition on (at most inCount).
  LmByteReader(const uint8_t* inBytes, uint32_t inCount, uint32_t inPosition);

  int32_t Read(void* outBuffer, int32_t inCount) override;

 private:
  const uint8_t* const mBytes;
  const uint32_t mCount;
  uint32_t mPosition;
};
