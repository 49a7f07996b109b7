// Descriptor-level byte files, what the image library's file layer stands on.
// A descriptor is a small non-negative int, never 0 (the file layer takes 0
// for "no descriptor"). Paths are UTF-8. Every operation returns 0 or the C
// runtime's error number for the failure (ENOENT, EACCES, ENOSPC, ...); on
// Windows the system's error is turned into that number as the C runtime
// turns it, so callers map one set of numbers on every platform. EBUSY, on
// any of them, says that another program holds the file (on Windows: open
// without sharing it, or locked), where the C runtime would say EACCES.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PfAccess {
  kRead,       // an existing file, read only
  kWrite,      // write only: created when missing, emptied when present
  kReadWrite,  // an existing file, read and written
};

// Opens the file at inPath, shared for reading and writing with other openers.
int PfOpenFile(const char* inPath, PfAccess inAccess, int* outDesc);
// A new, empty file open for reading and writing that lives only as long as
// its descriptor: in memory where the system can, else a temporary file that
// goes when it is closed.
int PfOpenScratchFile(int* outDesc);
// Reads up to inCount bytes; *outCount 0 at the end of the file.
int PfRead(int inDesc, void* outBytes, size_t inCount, size_t* outCount);
// Writes all inCount bytes (ENOSPC when the device takes no more).
int PfWrite(int inDesc, const void* inBytes, size_t inCount);
// Moves the position: inOrigin 0 from the start, 1 from the current position,
// 2 from the end; the new position in *outPosition.
int PfSeek(int inDesc, int64_t inOffset, int inOrigin, int64_t* outPosition);
// The length of the open file.
int PfLength(int inDesc, int64_t* outLength);
// Closes the descriptor; it is released even when this fails.
int PfClose(int inDesc);
// Removes the file at inPath.
int PfRemoveFile(const char* inPath);
