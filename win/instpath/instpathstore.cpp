#include "instpathstore.h"

#include <windows.h>

#include <functional>
#include <optional>

#include "instpathlist.h"

namespace {

constexpr wchar_t kValueName[] = L"Path";

struct PathValue {
  std::wstring mText;
  DWORD mType = REG_EXPAND_SZ;
  bool mPresent = false;
};

class Key {
 public:
  explicit Key(InstPathScope inScope) {
    const HKEY root = inScope == InstPathScope::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const wchar_t* const path =
        inScope == InstPathScope::kUser
            ? L"Environment"
            : L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &mKey,
                        nullptr) != ERROR_SUCCESS) {
      mKey = nullptr;
    }
  }
  ~Key() {
    if (mKey != nullptr) RegCloseKey(mKey);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // The value as it is; none when it cannot be read or is not text.
  std::optional<PathValue> Read() const {
    if (mKey == nullptr) return std::nullopt;
    PathValue value;
    // The value may grow between the two reads.
    for (;;) {
      DWORD size = 0;
      LONG result = RegQueryValueExW(mKey, kValueName, nullptr, &value.mType, nullptr, &size);
      if (result == ERROR_FILE_NOT_FOUND) return PathValue{};
      if (result != ERROR_SUCCESS) return std::nullopt;
      if (value.mType != REG_SZ && value.mType != REG_EXPAND_SZ) return std::nullopt;
      std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
      size = DWORD(text.size() * sizeof(wchar_t));
      result = RegQueryValueExW(mKey, kValueName, nullptr, &value.mType,
                                reinterpret_cast<BYTE*>(text.data()), &size);
      if (result == ERROR_MORE_DATA) continue;
      if (result != ERROR_SUCCESS) return std::nullopt;
      text.resize(size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value.mText = std::move(text);
      value.mPresent = true;
      return value;
    }
  }

  bool Write(const PathValue& inValue) const {
    if (inValue.mText.empty()) return RegDeleteValueW(mKey, kValueName) == ERROR_SUCCESS;
    return RegSetValueExW(mKey, kValueName, 0, inValue.mType,
                          reinterpret_cast<const BYTE*>(inValue.mText.c_str()),
                          DWORD((inValue.mText.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

 private:
  HKEY mKey = nullptr;
};

using Edit = std::function<std::optional<std::wstring>(std::wstring_view)>;

InstPathOutcome Change(InstPathScope inScope, const Edit& inEdit) {
  const Key key(inScope);
  std::optional<PathValue> value = key.Read();
  if (!value) return InstPathOutcome::kFailed;
  std::optional<std::wstring> text = inEdit(value->mText);
  if (!text) return InstPathOutcome::kUnchanged;
  value->mText = std::move(*text);
  if (!key.Write(*value)) return InstPathOutcome::kFailed;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, &answer);
  return InstPathOutcome::kChanged;
}

}  // namespace

InstPathOutcome InstPathAddFolder(InstPathScope inScope, const std::wstring& inFolder) {
  return Change(inScope, [&](std::wstring_view inPath) { return InstPathAdd(inPath, inFolder); });
}

InstPathOutcome InstPathRemoveFolder(InstPathScope inScope, const std::wstring& inFolder) {
  return Change(inScope,
                [&](std::wstring_view inPath) { return InstPathRemove(inPath, inFolder); });
}
