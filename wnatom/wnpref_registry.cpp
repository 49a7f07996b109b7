#include <windows.h>

#include <new>

#include "lmerrorcode.h"
#include "pfwin32.h"
#include "wnpref.h"

namespace {

const HKEY kRoots[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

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

bool WnPref::WriteInt(const char* inName, uint32_t inValue) const {
  LmCheck(IsValidName(inName));
  const std::string& keyPath = mFolders[kUserLevel];
  if (!IsValidName(inName) || keyPath.empty()) return false;
  const BYTE bytes[4] = {BYTE(inValue), BYTE(inValue >> 8), BYTE(inValue >> 16),
                         BYTE(inValue >> 24)};
  try {
    HKEY key = nullptr;
    wchar_t keyClass[] = L"blah";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, PfWide(keyPath).c_str(), 0, keyClass,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const bool written = RegSetValueExW(key, PfWide(inName).c_str(), 0, REG_NONE, bytes,
                                        sizeof bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}
