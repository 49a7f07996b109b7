#include "pfopen.h"

#include "pfwin32.h"
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder,
                         std::function<void(bool inOpened)> inEnded) {
  // The shell opens the file within the call, and shows no message of its
  // own when it cannot: the caller tells the user.
  const std::wstring path = PfWide(inPath);
  const std::wstring folder = PfWide(inWorkingFolder);
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  open.lpVerb = L"open";
  open.lpFile = path.c_str();
  open.lpDirectory = folder.c_str();
  open.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&open) != FALSE;
  if (inEnded) inEnded(opened);
  return true;
}
