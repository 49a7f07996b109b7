#include "pfstream.h"

#include "pfwin32.h"

std::FILE* PfOpenStream(const char* inPath, const char* inMode) {
  return _wfopen(PfSystemPath(inPath).c_str(), PfWide(inMode).c_str());
}
