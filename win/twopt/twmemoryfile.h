// A file that lives in memory only (a scratch file of the platform: on
// Windows a temporary that goes when it is closed), for the image library's
// file layer: loaded bytes and encoded results are read and written through
// it without touching the user's files.
#pragma once

#include <cstdint>
#include <vector>

class TwMemoryFile {
 public:
  // An empty file; code 2 (km_MemoryErr) or the system's error when none can
  // be made.
  TwMemoryFile();
  // A file holding inBytes, positioned at its start.
  explicit TwMemoryFile(const std::vector<uint8_t>& inBytes);
  ~TwMemoryFile();
  TwMemoryFile(const TwMemoryFile&) = delete;
  TwMemoryFile& operator=(const TwMemoryFile&) = delete;

  // The descriptor for LmFile::Open; never 0, which means "none" there.
  int Descriptor() const { return mFd; }
  // The first inSize bytes of the file.
  std::vector<uint8_t> Bytes(uint32_t inSize) const { return BytesOf(mFd, inSize); }
  // The first inSize bytes of the memory file open on inFd.
  static std::vector<uint8_t> BytesOf(int inFd, uint32_t inSize);

 private:
  int mFd;
};
