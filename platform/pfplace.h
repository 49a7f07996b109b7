// Files addressed through the folder that holds them. A folder is opened once
// and every name inside it is looked up in that very folder, a link at the
// name not followed: whatever becomes of the path the folder was opened by (a
// folder above it renamed, the folder swapped for a link), a look at a name
// or a change to it stays in the folder that was opened.
#pragma once

#include <memory>
#include <optional>
#include <string>

// An open folder; what it holds is each system's own (pfposix.h, pfwin32.h).
class PfFolder;
using PfFolderRef = std::shared_ptr<const PfFolder>;

// One name inside an open folder.
struct PfPlace {
  PfFolderRef mFolder;
  std::string mName;
};

// Opens the folder that inPath names, links on the way followed: the path is
// the user's. 0, or the error number (ENOTDIR: not a folder).
int PfOpenFolder(const char* inPath, PfFolderRef* outFolder);
// The path the folder was opened by, as it was given.
const std::string& PfFolderPath(const PfFolder& inFolder);
// The folder of inPath (see PfFolderOf) opened, and the path's last name: the
// place of inPath's own entry, which may be a link. 0, or the error number.
int PfPlaceOf(const char* inPath, PfPlace* outPlace);
// The place's folder path joined with its name, for messages.
std::string PfPathOf(const PfPlace& inPlace);
// The name inName in the folder of inPlace.
PfPlace PfBeside(const PfPlace& inPlace, std::string inName);
// Whether inName can be a name in the folder: not longer than the longest
// name it holds.
bool PfNameFits(const PfFolder& inFolder, const std::string& inName);

// Which links are followed to the file they name.
enum class PfLinks {
  kFollow,  // every link: a path the user named
  // A link owned by the running user, or whose owner also owns the file it
  // names: a link found inside a folder, which its owner may have put there
  // to reach a file that the running user may change and its owner may not.
  kFollowTrusted,
};

struct PfLocation {
  enum Kind {
    kFound,      // mFile is the regular file
    kUntrusted,  // a link that the rule does not follow
    kFailed,     // mError
  };
  Kind mKind = kFailed;
  int mError = 0;
  bool mLink = false;  // the entry is a link
  PfPlace mFile;       // where the file named is: its own folder and name
};

// Where the regular file that the entry at inEntry names lives: the entry
// itself when it is not a link; for a link that inLinks follows, the folder
// and name of the file at its end, opened so that the name there is that very
// file. A link to a missing file, and an entry that is not a regular file,
// fail with the error number of opening it (EINVAL: not a regular file).
PfLocation PfLocateFile(const PfPlace& inEntry, PfLinks inLinks);
// The place of the regular file that the user's inPath names, links followed:
// 0 and the place, or the error number.
int PfLocatePath(const char* inPath, PfPlace* outFile);

// A folder inside an open folder, opened.
struct PfSubfolder {
  enum Kind {
    kOpened,     // mFolder is the folder
    kLink,       // the name is a link, and links are not followed
    kUntrusted,  // a link that kFollowTrusted's rule does not follow
    kFailed,     // mError (ENOTDIR: not a folder)
  };
  Kind mKind = kFailed;
  int mError = 0;
  PfFolderRef mFolder;
};

// Opens the folder inName in inParent, the name looked up in that very
// folder: a folder swapped for a link after it was listed is not followed. A
// link at the name is followed only when inLinks is given, and then as it
// says, the rule judged by the folder it leads to. The new folder's path is
// inParent's joined with inName.
PfSubfolder PfOpenSubfolder(const PfFolderRef& inParent, const std::string& inName,
                            std::optional<PfLinks> inLinks = std::nullopt);
// The same after creating the folder inName in inParent when it is missing
// (with the rights a new folder gets from the system's defaults); an existing
// folder is opened as it is, a link there is not followed (kLink).
PfSubfolder PfMakeSubfolder(const PfFolderRef& inParent, const std::string& inName);
