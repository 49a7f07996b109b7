#include "mizerstale.h"

#include <new>

#include "mizerfiles.h"
#include "pffolder.h"
#include "pftemporary.h"

namespace {

std::vector<std::string> MarkedEntries(const PfFolder& inFolder) {
  std::vector<std::string> names;
  try {
    std::vector<PfFolderEntry> entries;
    PfListFolder(inFolder, &entries);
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

void MizerStaleTemporaries::RemoveFor(const TwFile& inFile) {
  try {
    RemoveIn(inFile.mFile);
    RemoveIn(PfBeside(inFile.mEntry, BackupNameOf(inFile.mEntry.mName)));
  } catch (const std::bad_alloc&) {
    // Out of memory: the temporaries stay for a later run.
  }
}

void MizerStaleTemporaries::RemoveIn(const PfPlace& inPlace) {
  auto [listed, isNew] = mByFolder.try_emplace(PfFolderPath(*inPlace.mFolder));
  if (isNew) listed->second = MarkedEntries(*inPlace.mFolder);
  const std::string prefix = PfTemporaryPrefix(inPlace.mName);
  for (const std::string& entry : listed->second) {
    if (entry.size() == prefix.size() + kPfTemporaryRandom && entry.starts_with(prefix)) {
      PfRemoveIfStale(PfBeside(inPlace, entry));
    }
  }
}
