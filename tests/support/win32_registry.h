// The registry in the Windows tests: values read whole and written as they
// are, a value put back as it was when a test ends, and the user's settings
// and data of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct RegistryValue {
  DWORD type;
  std::vector<BYTE> bytes;
  bool operator==(const RegistryValue&) const = default;
};

// How a failing test shows a value: its type and, for text, the text.
inline void PrintTo(const RegistryValue& inValue, std::ostream* outStream) {
  *outStream << "type " << inValue.type << ", " << inValue.bytes.size() << " bytes";
  if (inValue.type == REG_SZ || inValue.type == REG_EXPAND_SZ) {
    std::string text;
    for (size_t i = 0; i + 1 < inValue.bytes.size(); i += 2) text += char(inValue.bytes[i]);
    *outStream << " \"" << text << "\"";
  }
}

// The value, read whole; none when it or its key is missing.
inline std::optional<RegistryValue> ReadValue(HKEY inRoot, const wchar_t* inKey,
                                              const wchar_t* inName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(inRoot, inKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  RegistryValue value{0, {}};
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, inName, nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.bytes.resize(size);
    result = RegQueryValueExW(key, inName, nullptr, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

inline void WriteValue(HKEY inRoot, const wchar_t* inKey, const wchar_t* inName,
                       const RegistryValue& inValue) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(inRoot, inKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, inName, 0, inValue.type, inValue.bytes.data(),
                           DWORD(inValue.bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void DeleteValue(HKEY inRoot, const wchar_t* inKey, const wchar_t* inName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(inRoot, inKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, inName);
  RegCloseKey(key);
}

// inText as a value of type inType, with its NUL.
inline RegistryValue TextValue(const std::wstring& inText, DWORD inType = REG_EXPAND_SZ) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(inText.c_str());
  return {inType, std::vector<BYTE>(bytes, bytes + (inText.size() + 1) * sizeof(wchar_t))};
}

// The text of a REG_SZ or REG_EXPAND_SZ value without its NULs; none when it
// is missing or of another type.
inline std::optional<std::wstring> ReadText(HKEY inRoot, const wchar_t* inKey,
                                            const wchar_t* inName) {
  const std::optional<RegistryValue> value = ReadValue(inRoot, inKey, inName);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()),
                    value->bytes.size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

inline bool KeyExists(HKEY inRoot, const wchar_t* inKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(inRoot, inKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A value put back as it was, or removed when it was missing, when the
// object goes.
class SavedValue {
 public:
  SavedValue(HKEY inRoot, std::wstring inKey, std::wstring inName)
      : mRoot(inRoot),
        mKey(std::move(inKey)),
        mName(std::move(inName)),
        mOld(ReadValue(mRoot, mKey.c_str(), mName.c_str())) {}
  ~SavedValue() {
    if (mOld) {
      WriteValue(mRoot, mKey.c_str(), mName.c_str(), *mOld);
    } else {
      DeleteValue(mRoot, mKey.c_str(), mName.c_str());
    }
  }
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

  const std::optional<RegistryValue>& Old() const { return mOld; }

 private:
  const HKEY mRoot;
  const std::wstring mKey;
  const std::wstring mName;
  const std::optional<RegistryValue> mOld;
};

inline constexpr wchar_t kTestSettingsKey[] = L"Software\\Tanager\\Trimwise\\1.x";
inline constexpr wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A setting or total of the program under HKEY_CURRENT_USER: the 32-bit
// contents of its REG_NONE value of 4 bytes (any other form fails the test).
inline std::optional<uint32_t> ReadStoredNumber(const wchar_t* inName) {
  const std::optional<RegistryValue> value = ReadValue(HKEY_CURRENT_USER, kTestSettingsKey, inName);
  if (!value) return std::nullopt;
  EXPECT_EQ(value->type, DWORD(REG_NONE)) << "value type";
  EXPECT_EQ(value->bytes.size(), 4u) << "value size";
  if (value->bytes.size() != 4) return std::nullopt;
  return uint32_t(value->bytes[0]) | uint32_t(value->bytes[1]) << 8 |
         uint32_t(value->bytes[2]) << 16 | uint32_t(value->bytes[3]) << 24;
}

// The user's settings and data of a test's own while the object lives: the
// program's settings key cleared in both branches before and after, and the
// user's application-data folder (where the log and the record of optimised
// files go) pointed at inAppData, which is made.
class TestUserData {
 public:
  explicit TestUserData(const std::wstring& inAppData)
      : mAppData(HKEY_CURRENT_USER, kShellFoldersKey, L"AppData") {
    ClearSettings();
    WriteValue(HKEY_CURRENT_USER, kShellFoldersKey, L"AppData", TextValue(inAppData));
    CreateDirectoryW(inAppData.c_str(), nullptr);
  }
  ~TestUserData() { ClearSettings(); }
  TestUserData(const TestUserData&) = delete;
  TestUserData& operator=(const TestUserData&) = delete;

 private:
  static void ClearSettings() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      RegDeleteTreeW(root, kTestSettingsKey);
  }

  SavedValue mAppData;
};
