// Bytes written to memory: what an encoder wrote, kept until it is copied
// into a file.
#pragma once

#include <cstdint>
#include <vector>

#include "lmbyteoutput.h"

class LmByteVector final : public LmByteOutput {
 public:
  // Code 2 (km_MemoryErr) when the bytes do not fit in memory.
  void Write(const void* inBuffer, int32_t inCount) override;

  const uint8_t* Data() const { return mBytes.data(); }
  // The bytes written, at most what an LmFile counts (32 bits).
  int32_t Size() const { return static_cast<int32_t>(mBytes.size()); }
  // Frees the bytes.
  void Release() { std::vector<uint8_t>().swap(mBytes); }

 private:
  std::vector<uint8_t> mBytes;
};
