// Whole-file utilities of the batch driver and the backup it makes before the
// optimiser overwrites a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

class MizerPrefs;

// The size of a regular file, or 0 when it cannot be opened, is not a regular
// file, is empty or is larger than a 32-bit size.
uint32_t GetFileSize(const char* inPath);

// The whole file, owned by the caller, with its size in outSize; null on any
// failure (open, seek, a size of 0 or beyond 32 bits, allocation, read).
// Raises nothing.
std::unique_ptr<uint8_t[]> ReadWholeFile(const char* inPath, uint32_t* outSize);

// Puts inSize bytes in place of the file at inPath, with the permission bits
// inMode: written to a hidden temporary file in the same folder (named as
// kPfTemporaryMark says), flushed to the
// disk and renamed over inPath. The file is thus either replaced completely or
// left as it was, with no temporary file left behind. Raises code 1
// (km_GeneralErr) with the platform error number when that fails.
void WriteWholeFile(const char* inPath, const void* inData, uint32_t inSize, mode_t inMode);

// True when inText ends with inSuffix, letters compared regardless of case;
// false for an empty suffix or one longer than the text.
bool EndsWithNoCase(const char* inText, const char* inSuffix);

// True when inPath is a regular file that can be opened for reading. Callers
// queue such a path as it is and scan any other path as a folder.
bool OpensAsFile(const char* inPath);

// Keeps the bytes of the file at inPath as inPath followed by ".BAK", as the
// settings BACKUP (default 1) and OBACK (default 0, keep an existing backup)
// ask; both are read at each call. The backup gets the file's permission bits.
// Raises code 1 (km_GeneralErr) when the file cannot be read whole or the backup
// cannot be written; a failed backup is never left half-written. Safe to call
// from several threads for different files.
void MakeBackup(const char* inPath, const MizerPrefs& inPrefs);
