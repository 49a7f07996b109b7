// What tells one file from another, and a file from the same file changed.
#pragma once

#include <cstdint>

#include "pfplace.h"

struct PfIdentity {
  uint64_t mDevice = 0;   // the volume
  uint64_t mFile = 0;     // the file on that volume
  uint64_t mSize = 0;     // in bytes
  int64_t mModified = 0;  // last write of the contents, nanoseconds since 1970
  int64_t mChanged = 0;   // last change of the contents or the attributes, the same

  // The same file, unchanged since the other identity was taken.
  bool operator==(const PfIdentity& inOther) const = default;
  // The same file, changed or not.
  bool IsSameFile(const PfIdentity& inOther) const {
    return mDevice == inOther.mDevice && mFile == inOther.mFile;
  }
  // The same file with the same contents, as far as size and last write
  // tell; its attributes or names may have changed.
  bool HasSameContents(const PfIdentity& inOther) const {
    return IsSameFile(inOther) && mSize == inOther.mSize && mModified == inOther.mModified;
  }
};

// Opens the file at inFile for reading without waiting for anything (a FIFO
// has no writer to wait for here) and gives its identity. 0, or the error
// number (an errno value; EINVAL when the name is taken by something other
// than a regular file, a link among them; EBUSY when another program holds
// the file, as pffile.h says).
int PfIdentifyFile(const PfPlace& inFile, PfIdentity* outIdentity);
// The same for the file that inPath names, links followed (PfLocatePath).
int PfIdentifyFile(const char* inPath, PfIdentity* outIdentity);
// The identity of the open folder itself: device and file tell a folder
// reached twice (through a link or a second mount) from another.
int PfIdentifyFolder(const PfFolder& inFolder, PfIdentity* outIdentity);
