#include "instpathlist.h"

#include <vector>

namespace {

constexpr wchar_t kSeparator = L';';

std::wstring_view WithoutEndSlash(std::wstring_view inFolder) {
  if (inFolder.size() > 1 && inFolder.back() == L'\\') inFolder.remove_suffix(1);
  return inFolder;
}

wchar_t FoldCase(wchar_t inChar) {
  return inChar >= L'A' && inChar <= L'Z' ? wchar_t(inChar - L'A' + L'a') : inChar;
}

std::vector<std::wstring_view> EntriesOf(std::wstring_view inPath) {
  std::vector<std::wstring_view> entries;
  for (size_t start = 0;;) {
    const size_t end = inPath.find(kSeparator, start);
    entries.push_back(inPath.substr(start, end - start));
    if (end == std::wstring_view::npos) return entries;
    start = end + 1;
  }
}

}  // namespace

bool InstPathNames(std::wstring_view inEntry, std::wstring_view inFolder) {
  const std::wstring_view entry = WithoutEndSlash(inEntry);
  const std::wstring_view folder = WithoutEndSlash(inFolder);
  if (entry.size() != folder.size() || folder.empty()) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    if (FoldCase(entry[i]) != FoldCase(folder[i])) return false;
  }
  return true;
}

std::optional<std::wstring> InstPathAdd(std::wstring_view inPath, std::wstring_view inFolder) {
  if (inPath.empty()) return std::wstring(inFolder);
  for (const std::wstring_view entry : EntriesOf(inPath)) {
    if (InstPathNames(entry, inFolder)) return std::nullopt;
  }
  // Always a separator of its own, even after one that ends the value: the
  // value without this entry is then the value before.
  std::wstring path(inPath);
  path += kSeparator;
  path += inFolder;
  return path;
}

std::optional<std::wstring> InstPathRemove(std::wstring_view inPath, std::wstring_view inFolder) {
  std::wstring path;
  bool removed = false;
  bool first = true;
  for (const std::wstring_view entry : EntriesOf(inPath)) {
    if (InstPathNames(entry, inFolder)) {
      removed = true;
      continue;
    }
    if (!first) path += kSeparator;
    path += entry;
    first = false;
  }
  if (!removed) return std::nullopt;
  return path;
}
