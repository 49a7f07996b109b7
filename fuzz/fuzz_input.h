// The fuzz input as a file: a scratch file of the platform holding the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pffile.h"

// An open descriptor positioned at the start of a scratch file holding the
// bytes, or -1 when it cannot be made.
inline int DescriptorFor(const uint8_t* inData, size_t inSize) {
  int fd = -1;
  if (PfOpenScratchFile(&fd) != 0) return -1;
  int64_t start = 0;
  if (PfWrite(fd, inData, inSize) != 0 || PfSeek(fd, 0, 0, &start) != 0) {
    PfClose(fd);
    return -1;
  }
  return fd;
}
