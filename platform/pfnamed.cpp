// Places from paths, and the calls on a path that the user named: the file is
// located once, links followed, and the call works on its place.
#include <cerrno>
#include <new>

#include "pfidentity.h"
#include "pfpath.h"
#include "pfplace.h"
#include "pfreadfile.h"

int PfPlaceOf(const char* inPath, PfPlace* outPlace) {
  try {
    std::string name = PfNameOf(inPath);
    if (name.empty()) return EISDIR;
    if (const int error = PfOpenFolder(PfFolderOf(inPath).c_str(), &outPlace->mFolder)) {
      return error;
    }
    outPlace->mName = std::move(name);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

std::string PfPathOf(const PfPlace& inPlace) {
  return PfJoinPath(PfFolderPath(*inPlace.mFolder), inPlace.mName);
}

PfPlace PfBeside(const PfPlace& inPlace, std::string inName) {
  return {inPlace.mFolder, std::move(inName)};
}

int PfLocatePath(const char* inPath, PfPlace* outFile) {
  PfPlace entry;
  if (const int error = PfPlaceOf(inPath, &entry)) return error;
  PfLocation location = PfLocateFile(entry, PfLinks::kFollow);
  if (location.mKind != PfLocation::kFound) return location.mError;
  *outFile = std::move(location.mFile);
  return 0;
}

int PfIdentifyFile(const char* inPath, PfIdentity* outIdentity) {
  PfPlace file;
  if (const int error = PfLocatePath(inPath, &file)) return error;
  return PfIdentifyFile(file, outIdentity);
}

int PfReadFile(const char* inPath, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity) {
  outBytes->clear();
  PfPlace file;
  if (const int error = PfLocatePath(inPath, &file)) return error;
  return PfReadFile(file, outBytes, outIdentity);
}
