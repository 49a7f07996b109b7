// Listing one level of a folder, and what a path names.
#pragma once

#include <string>
#include <vector>

#include "pfplace.h"

struct PfFolderEntry {
  enum Kind { kFile, kFolder, kOther, kMissing };
  std::string mName;
  // What the entry is, a link judged by what it names (kMissing when that is
  // missing): kFile for a regular file.
  Kind mKind;
  bool mLink = false;  // the entry is a link
};

// The entries of the open folder other than "." and "..", in the order the
// system gives them. 0, or the error number when the folder cannot be listed
// (outEntries then holds what was read). Raises std::bad_alloc.
int PfListFolder(const PfFolder& inFolder, std::vector<PfFolderEntry>* outEntries);

// What inPath names, a link followed: kMissing when nothing (or a link to
// nothing).
PfFolderEntry::Kind PfKindOf(const char* inPath);
// Whether the name at inPlace is taken at all, by anything: a link is not
// followed, a FIFO not opened.
bool PfNameIsTaken(const PfPlace& inPlace);

// What keeps this process from writing the file at inPath (a link followed)
// where it is, as the rights or the file system say: the file itself, its
// folder, or nothing.
enum class PfWriteDenial { kNone, kFile, kFolder };
PfWriteDenial PfWhatDeniesWriting(const char* inPath);

// Makes the folder inPath and every missing folder above it; inPrivate
// makes the new ones the user's alone. 0, or the error number of the first
// that cannot be made (EEXIST when something else has its name).
int PfMakeFolders(const char* inPath, bool inPrivate);
