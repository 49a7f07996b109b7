#include "mizerstale.h"

#include <new>

#include "mizerfiles.h"
#include "pffolder.h"
#include "pfpath.h"
#include "pftemporary.h"

namespace {

std::vector<std::string> MarkedEntries(const std::string& inFolder) {
  std::vector<std::string> names;
  try {
    std::vector<PfFolderEntry> entries;
    PfListFolder(inFolder.c_str(), &entries);
    for (PfFolderEntry& entry : entries) {
      if (entry.mName.starts_with('.') && entry.mName.find(kPfTemporaryMark) != std::string::npos) {
        names.push_back(std::move(entry.mName));
      }
    }
  } catch (const std::bad_alloc&) {
    names.clear();
  }
  return names;
}

}  // namespace

void MizerStaleTemporaries::RemoveFor(const char* inPath) {
  try {
    const std::string folder = PfFolderOf(inPath);
    const std::string name = PfNameOf(inPath);
    auto [listed, isNew] = mByFolder.try_emplace(folder);
    if (isNew) listed->second = MarkedEntries(folder);
    // The temporaries of the file and of its backup.
    const std::string prefixes[] = {PfTemporaryPrefix(name), PfTemporaryPrefix(BackupNameOf(name))};
    for (const std::string& entry : listed->second) {
      for (const std::string& prefix : prefixes) {
        if (entry.size() == prefix.size() + kPfTemporaryRandom && entry.starts_with(prefix)) {
          PfRemoveIfStale(PfJoinPath(folder, entry).c_str());
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the temporaries stay for a later run.
  }
}
