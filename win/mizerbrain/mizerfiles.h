// Whole-file utilities of the batch driver and the backup it makes before the
// optimiser overwrites a file.
#pragma once

#include <cstdint>
#include <string>

#include "pfplace.h"
#include "twcontext.h"

class MizerPrefs;

// The size of the regular file at inFile, or 0 when it cannot be opened, is
// not a regular file, is empty or is larger than a 32-bit size. Nothing is
// waited for: a FIFO is not a regular file.
uint32_t GetFileSize(const PfPlace& inFile);

// Why a GIF is left alone before it is read: sizes are 32-bit, and a file
// whose backup cannot be named could not be backed up.
inline constexpr char kMizerTooLargeReason[] = "the file is larger than 4 GB";
inline constexpr char kMizerBackupNameReason[] = "the backup's name would be too long";

// What keeps this process from replacing the file at inPath: "the file is
// read-only" or "the folder is read-only" (the rights or the file system
// refuse writing), or null when neither does.
const char* ReadOnlyPart(const char* inPath);

// True when inText ends with inSuffix, letters compared regardless of case;
// false for an empty suffix or one longer than the text.
bool EndsWithNoCase(const char* inText, const char* inSuffix);

// A file's backup is named as the file followed by a dot and this.
inline constexpr char kBackupExtension[] = "BAK";
// The name of the backup of the file inPath.
std::string BackupNameOf(const std::string& inPath);
// True for a name that ends in kBackupExtension, letters compared regardless
// of case, with or without a dot before it: the driver leaves such files alone.
bool IsBackupName(const char* inPath);
// True for a name the driver optimises: one that ends in "GIF", letters
// compared regardless of case, and is no backup's nor a temporary's (whose
// random end can spell "gif" too).
bool IsGIFName(const char* inPath);

// True when inPath is a regular file that can be opened for reading. Callers
// queue such a path as it is and scan any other path as a folder.
bool OpensAsFile(const char* inPath);

// Keeps inSize bytes at inBytes, the file inFile as the optimiser loaded it,
// as the backup beside its entry (BackupNameOf its name), as the settings kPrefBackup and
// kPrefOverwriteBackup (an existing backup, whatever it is, is kept unless it
// asks otherwise) ask; both are read at each call. The backup is written as platform/pfreplace.h
// replaces files, as a copy of the file: its mode bits and extended attributes, and its owner and
// group where the process may give them. mMade when the backup now holds the bytes (with where and
// what it is when its name was free before). Raises the error
// of the write as saving raises it (the backup is then never left half-written), also when the
// backup's name is taken by something other than a file or a link. Safe to call from several
// threads for different files.
TwBackup MakeBackup(const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize,
                    const MizerPrefs& inPrefs);
