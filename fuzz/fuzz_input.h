// The fuzz input as a file: an anonymous memory file holding the bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// An open descriptor positioned at the start of a memory file holding the
// bytes, or -1 when it cannot be made.
inline int DescriptorFor(const uint8_t* inData, size_t inSize) {
  const int fd = ::memfd_create("gif", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < inSize) {
    const ssize_t n = ::write(fd, inData + done, inSize - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += size_t(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}
