#include <windows.h>

#include <new>

#include "lmerrorcode.h"
#include "pfwide.h"
#include "wnpref.h"

namespace {

const HKEY kRoots[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const char* const kRootNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

bool IsValidName(const char* inName) { return inName != nullptr && inName[0] != '\0'; }

}  // namespace

WnPref::WnPref(const char* inProduct, const char* inVersion) {
  LmCheck(inProduct != nullptr && inVersion != nullptr);
  if (inProduct == nullptr || inVersion == nullptr) return;  // no level: nothing is found or kept
  try {
    const std::string keyPath = std::string("Software\\Tanager\\") + inProduct + "\\" + inVersion;
    mFolders[kMachineLevel] = keyPath;
    mFolders[kUserLevel] = keyPath;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

WnPref::Place WnPref::PlaceOf(Level inLevel) const {
  try {
    return {"registry key", std::string(kRootNames[inLevel]) + "\\" + mFolders[inLevel],
            kRootNames[inLevel], true};
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool WnPref::ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const {
  LmCheck(IsValidName(inName) && outValue != nullptr);
  if (!IsValidName(inName) || outValue == nullptr) return false;
  try {
    const std::wstring name = PfWide(inName);
    for (int level = inFirst; level <= kUserLevel; ++level) {
      if (mFolders[level].empty()) continue;
      // Read only: a branch that this user may not change is read all the same.
      HKEY key = nullptr;
      if (RegOpenKeyExW(kRoots[level], PfWide(mFolders[level]).c_str(), 0, KEY_QUERY_VALUE, &key) !=
          ERROR_SUCCESS) {
        continue;
      }
      // Any type will do; a value longer than 4 bytes does not fit and one
      // shorter would leave part of the default in place: both count as absent.
      BYTE bytes[4];
      DWORD size = sizeof bytes;
      const LONG result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, bytes, &size);
      RegCloseKey(key);
      if (result != ERROR_SUCCESS || size != sizeof bytes) continue;
      *outValue = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                  uint32_t(bytes[3]) << 24;
      if (outLevel != nullptr) *outLevel = static_cast<Level>(level);
      return true;
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return false;
}

namespace {

// The key of inKeyPath under inRoot, created when missing, open for setting
// values; null when this process may not.
HKEY OpenForWriting(HKEY inRoot, const std::string& inKeyPath) {
  HKEY key = nullptr;
  wchar_t keyClass[] = L"blah";
  if (RegCreateKeyExW(inRoot, PfWide(inKeyPath).c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

bool SetValue(HKEY inRoot, const std::string& inKeyPath, const char* inName, uint32_t inValue) {
  const HKEY key = OpenForWriting(inRoot, inKeyPath);
  if (key == nullptr) return false;
  const BYTE bytes[4] = {BYTE(inValue), BYTE(inValue >> 8), BYTE(inValue >> 16),
                         BYTE(inValue >> 24)};
  const bool written = RegSetValueExW(key, PfWide(inName).c_str(), 0, REG_NONE, bytes,
                                      sizeof bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

// The store's lock: a mutex of the session named after the key, which every
// program that adds to a value takes. A program that ended holding it left
// it abandoned, which the next taker takes as free.
class StoreLock {
 public:
  explicit StoreLock(const std::string& inKeyPath) {
    std::wstring name = L"trimwise-preferences-" + PfWide(inKeyPath);
    for (wchar_t& c : name) {
      if (c == L'\\') c = L'-';
    }
    mMutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mMutex == nullptr) return;
    const DWORD waited = WaitForSingleObject(mMutex, 10000);
    mHeld = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~StoreLock() {
    if (mHeld) ReleaseMutex(mMutex);
    if (mMutex != nullptr) CloseHandle(mMutex);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return mHeld; }

 private:
  HANDLE mMutex = nullptr;
  bool mHeld = false;
};

}  // namespace

bool WnPref::WriteInt(const char* inName, uint32_t inValue) const {
  LmCheck(IsValidName(inName));
  if (!IsValidName(inName) || mFolders[kUserLevel].empty()) return false;
  try {
    // Machine-wide where this process may, as the reads look there first;
    // then for the user.
    const bool machine = SetValue(kRoots[kMachineLevel], mFolders[kMachineLevel], inName, inValue);
    const bool user = SetValue(kRoots[kUserLevel], mFolders[kUserLevel], inName, inValue);
    return machine || user;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool WnPref::AddUserInts(std::initializer_list<Increase> inIncreases) const {
  if (mFolders[kUserLevel].empty()) return false;
  try {
    const StoreLock lock(mFolders[kUserLevel]);
    if (!lock.Held()) return false;
    bool added = true;
    for (const Increase& increase : inIncreases) {
      LmCheck(IsValidName(increase.mName));
      if (!IsValidName(increase.mName)) return false;
      uint32_t value = 0;
      ReadUserInt(increase.mName, &value);
      added = SetValue(kRoots[kUserLevel], mFolders[kUserLevel], increase.mName,
                       value + increase.mBy) &&
              added;
    }
    return added;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool WnPref::MayWriteMachineLevel() const {
  try {
    HKEY key = nullptr;
    if (RegOpenKeyExW(kRoots[kMachineLevel], PfWide(mFolders[kMachineLevel]).c_str(), 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}
