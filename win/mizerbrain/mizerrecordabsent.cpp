// The record of optimised files where no SQLite is at hand (the Windows
// cross build: Debian has no SQLite for mingw-w64): no record is kept, and
// the run is told so, as for a database that cannot be opened.
#include "mizerrecord.h"

std::unique_ptr<MizerRecord> OpenSqliteRecord(const std::string&, bool,
                                              const MizerRecordWarning& inWarn) {
  if (inWarn) inWarn("this build keeps no record of optimised files (it has no SQLite)");
  return nullptr;
}
