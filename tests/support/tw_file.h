// A file as the optimiser is given a path the user named: its entry, and the
// regular file at the end of a link there.
#pragma once

#include <string>

#include "pfplace.h"
#include "twcontext.h"

// The file at inPath; where it cannot be found (missing, or no regular file)
// its place is the entry's, and whatever uses it says why.
inline TwFile TwFileOf(const std::string& inPath) {
  TwFile file;
  file.mPath = inPath;
  PfPlaceOf(inPath.c_str(), &file.mEntry);
  const PfLocation found =
      file.mEntry.mFolder ? PfLocateFile(file.mEntry, PfLinks::kFollow) : PfLocation{};
  file.mFile = found.mKind == PfLocation::kFound ? found.mFile : file.mEntry;
  return file;
}

// What a stand-in for the driver's backup says when it has written one.
inline TwBackup BackupWritten() {
  TwBackup backup;
  backup.mMade = true;
  return backup;
}
