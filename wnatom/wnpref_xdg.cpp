#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "lmerrorcode.h"
#include "pffilelock.h"
#include "pffolder.h"
#include "pfidentity.h"
#include "pfpath.h"
#include "pfplace.h"
#include "pfreadfile.h"
#include "pfreplace.h"
#include "pfuserfolders.h"
#include "wnpref.h"

namespace {

constexpr char kFileName[] = "preferences";

bool IsValidName(const char* inName) {
  return inName != nullptr && inName[0] != '\0' && std::strpbrk(inName, "=\n") == nullptr;
}

bool SameNameIgnoringCase(std::string_view inA, std::string_view inB) {
  if (inA.size() != inB.size()) return false;
  for (size_t i = 0; i < inA.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(inA[i]);
    unsigned char b = static_cast<unsigned char>(inB[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The line of inText that names the value: outBegin is where it starts and
// outEnd where its text ends (before the newline, if any).
bool FindLine(std::string_view inText, std::string_view inName, size_t* outBegin, size_t* outEnd) {
  size_t begin = 0;
  while (begin < inText.size()) {
    size_t end = inText.find('\n', begin);
    if (end == std::string_view::npos) end = inText.size();
    const std::string_view line = inText.substr(begin, end - begin);
    if (line.size() > inName.size() && line[inName.size()] == '=' &&
        SameNameIgnoringCase(line.substr(0, inName.size()), inName)) {
      *outBegin = begin;
      *outEnd = end;
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// Decimal digits only, at most UINT32_MAX.
bool ParseValue(std::string_view inText, uint32_t* outValue) {
  if (inText.empty()) return false;
  uint64_t value = 0;
  for (const char c : inText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  *outValue = static_cast<uint32_t>(value);
  return true;
}

// The whole file at inPath, links followed; 0 or the error number.
int ReadWholeFile(const std::string& inPath, std::string* outText) {
  std::vector<uint8_t> bytes;
  PfIdentity identity;
  if (const int error = PfReadFile(inPath.c_str(), &bytes, &identity)) return error;
  outText->assign(bytes.begin(), bytes.end());
  return 0;
}

// How long a writer waits for another program's change of the file.
constexpr uint32_t kLockWaitMs = 10000;

}  // namespace

WnPref::WnPref(const char* inProduct, const char* inVersion) {
  LmCheck(inProduct != nullptr && inVersion != nullptr);
  if (inProduct == nullptr || inVersion == nullptr) return;  // no level: nothing is found or kept
  try {
    const std::string keyPath = std::string("/Tanager/") + inProduct + "/" + inVersion;
    mFolders[kMachineLevel] = PfMachineConfigFolder() + keyPath;
    const std::string userFolder = PfUserConfigFolder();
    if (!userFolder.empty()) mFolders[kUserLevel] = userFolder + keyPath;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

WnPref::Place WnPref::PlaceOf(Level inLevel) const {
  if (inLevel == kMachineLevel) {
    return {"file", "(under $XDG_CONFIG_DIRS)", "machine-wide file", false};
  }
  return {"file", std::string(), "user file", true};
}

bool WnPref::ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const {
  LmCheck(IsValidName(inName) && outValue != nullptr);
  if (!IsValidName(inName) || outValue == nullptr) return false;
  try {
    for (int level = inFirst; level <= kUserLevel; ++level) {
      const std::string& folder = mFolders[level];
      if (folder.empty()) continue;
      std::string text;
      if (ReadWholeFile(PfJoinPath(folder, kFileName), &text) != 0) continue;
      size_t begin = 0;
      size_t end = 0;
      if (!FindLine(text, inName, &begin, &end)) continue;
      const size_t valueBegin = begin + std::strlen(inName) + 1;
      if (ParseValue(std::string_view(text).substr(valueBegin, end - valueBegin), outValue)) {
        if (outLevel != nullptr) *outLevel = static_cast<Level>(level);
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return false;
}

namespace {

// One value's change: its name, and what it becomes from its value (null
// when absent).
struct Change {
  const char* mName;
  std::function<uint32_t(const uint32_t* inOld)> mTo;
};

// inText with the line of the value changed, or added at the end.
void ApplyChange(const Change& inChange, std::string* ioText) {
  std::string& text = *ioText;
  size_t begin = 0;
  size_t end = 0;
  const bool found = FindLine(text, inChange.mName, &begin, &end);
  uint32_t old = 0;
  const size_t valueBegin = begin + std::strlen(inChange.mName) + 1;
  const bool valid =
      found && ParseValue(std::string_view(text).substr(valueBegin, end - valueBegin), &old);
  const std::string line =
      std::string(inChange.mName) + "=" + std::to_string(inChange.mTo(valid ? &old : nullptr));
  if (found) {
    text.replace(begin, end - begin, line);
  } else {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line;
    text += '\n';
  }
}

// Makes the changes to the per-user file in one rewrite, under the store's
// lock: a lock on the folder, which every writer takes, as each write
// replaces the file.
bool ChangeUserValues(const std::string& inFolder, const std::vector<Change>& inChanges) {
  if (inFolder.empty()) return false;
  for (const Change& change : inChanges) {
    if (!IsValidName(change.mName)) return false;
  }
  try {
    PfFolderRef folder;
    if (PfMakeFolders(inFolder.c_str(), true) != 0 ||
        PfOpenFolder(inFolder.c_str(), &folder) != 0) {
      return false;
    }
    PfFileLock lock;
    if (lock.LockFolder(*folder, kLockWaitMs) != 0) return false;
    // Only these keys change: the file is read afresh under the lock, so a
    // value another program wrote meanwhile stays.
    const PfPlace file{folder, kFileName};
    std::vector<uint8_t> bytes;
    PfIdentity identity;
    const int error = PfReadFile(file, &bytes, &identity);
    // A file that cannot be read is not replaced: its other lines would be lost.
    if (error != 0 && error != ENOENT) return false;
    std::string text(bytes.begin(), bytes.end());
    for (const Change& change : inChanges) ApplyChange(change, &text);
    // Whole or not at all, keeping the file's owner and modes.
    PfReplaceOptions options;
    options.mCreate = true;
    return PfReplaceFile(file, text.data(), text.size(), options).mStatus ==
           PfReplaceResult::kReplaced;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

}  // namespace

bool WnPref::WriteInt(const char* inName, uint32_t inValue) const {
  LmCheck(IsValidName(inName));
  try {
    return ChangeUserValues(mFolders[kUserLevel],
                            {{inName, [inValue](const uint32_t*) { return inValue; }}});
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool WnPref::AddUserInts(std::initializer_list<Increase> inIncreases) const {
  try {
    std::vector<Change> changes;
    for (const Increase& increase : inIncreases) {
      LmCheck(IsValidName(increase.mName));
      changes.push_back({increase.mName, [by = increase.mBy](const uint32_t* inOld) {
                           return (inOld != nullptr ? *inOld : 0) + by;
                         }});
    }
    return ChangeUserValues(mFolders[kUserLevel], changes);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

// The machine-wide file is the system's: read, never written.
bool WnPref::MayWriteMachineLevel() const { return false; }
