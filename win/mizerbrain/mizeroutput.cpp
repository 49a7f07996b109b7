/*
 * Finds the output folder for an input's relative path by walking down from the root one name at a
 * time, creating folders on the way except in a dry run. PlaceFor splits off the file name and
 * FolderFor resolves the rest, remembering its last success for neighbouring files. Results are
 * error numbers, 0 for success.
 */
#include "mizeroutput.h"

#include <cerrno>
#include <new>
#include <vector>

#include "pfpath.h"

MizerOutput::MizerOutput(PfFolderRef inRoot, bool inDryRun)
    : mRoot(std::move(inRoot)), mDryRun(inDryRun) {}

int MizerOutput::Subfolder(const MizerOutputFolder& inParent, const std::string& inName,
                           MizerOutputFolder* outFolder) {
  // Leaves outFolder untouched, which works because FolderFor passes the same object as parent and
  // result: the null folder carries through the remaining names.
  if (!*inParent) return 0;  // a dry run below a folder that does not exist
  const PfSubfolder sub =
      mDryRun ? PfOpenSubfolder(*inParent, inName) : PfMakeSubfolder(*inParent, inName);
  switch (sub.mKind) {
    case PfSubfolder::kOpened: *outFolder = sub.mFolder; return 0;
    case PfSubfolder::kLink:
    case PfSubfolder::kUntrusted: return ELOOP;
    case PfSubfolder::kFailed: break;
  }
  if (mDryRun && sub.mError == ENOENT) {
    *outFolder = PfFolderRef();
    return 0;
  }
  return sub.mError;
}

int MizerOutput::FolderFor(std::string_view inPath, MizerOutputFolder* outFolder) {
  try {
    std::vector<std::string> names;
    if (!PfNamesBelowRoot(inPath, &names)) return EINVAL;
    std::string key;
    // The terminator keeps different splits apart: "a", "bc" and "ab", "c" would otherwise give
    // the same key.
    for (const std::string& name : names) key += name + '\0';
    if (mLastFolder && key == mLastNames) {
      *outFolder = mLastFolder;
      return 0;
    }
    MizerOutputFolder folder = mRoot;
    for (const std::string& name : names) {
      if (const int error = Subfolder(folder, name, &folder)) return error;
    }
    // Reached only after the whole walk succeeded, so a failed path is tried afresh next time.
    mLastNames = std::move(key);
    mLastFolder = folder;
    *outFolder = std::move(folder);
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

int MizerOutput::PlaceFor(std::string_view inPath, PfPlace* outPlace) {
  try {
    std::string name = PfNameOf(inPath);
    if (name.empty() || name == "." || name == "..") return EINVAL;
    MizerOutputFolder folder;
    if (const int error = FolderFor(PfFolderOf(inPath), &folder)) return error;
    *outPlace = {*folder, std::move(name)};
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}
