#include "twmemoryfile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "lmerrorcode.h"
#include "lmfile.h"
#include "pffile.h"

TwMemoryFile::TwMemoryFile() : mFd(-1) {
  if (const int error = PfOpenScratchFile(&mFd)) {
    if (error == ENOMEM) LmThrow(km_MemoryErr);
    LmThrowFileErrno(error, __FILE__, __LINE__);
  }
}

TwMemoryFile::TwMemoryFile(const std::vector<uint8_t>& inBytes) : TwMemoryFile() {
  LmFile file;
  file.Open(km_WritePerm, false, mFd);
  constexpr size_t kChunk = size_t(1) << 30;  // what one call of the file layer takes
  for (size_t done = 0; done < inBytes.size(); done += kChunk) {
    file.Write(inBytes.data() + done, int32_t(std::min(kChunk, inBytes.size() - done)));
  }
  file.Seek(0, 0);
  file.Close();
}

TwMemoryFile::~TwMemoryFile() { PfClose(mFd); }

std::vector<uint8_t> TwMemoryFile::BytesOf(int inFd, uint32_t inSize) {
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(inSize);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  LmFile file;
  file.Open(km_ReadPerm, false, inFd);
  file.Seek(0, 0);
  for (uint32_t done = 0; done < inSize;) {
    done += uint32_t(file.Read(bytes.data() + done, int32_t(std::min(inSize - done, 1u << 30))));
  }
  file.Close();
  return bytes;
}
