/*
 * Lets the user pick a folder in the shell's chooser, turns the item list that comes back into a
 * path and has the batch driver scan it. Both item lists belong to this code, which frees each as
 * soon as it has been used.
 */
#include "kappwinopenfolder.h"

#include <shlobj.h>

#include <string>
#include <vector>

#include "kappwin.h"
#include "kappwords.h"
#include "mizerbrain.h"
#include "pfpath.h"
#include "pfwide.h"

namespace {

// Paths of any length, as the platform layer takes them.
constexpr DWORD kPathChars = 32768;

}  // namespace

void KAppOpenFolder(const KApp& inApp, HWND inOwner) {
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(inOwner, CSIDL_DESKTOP, &desktop))) return;
  // The chooser writes the chosen item's display name here and expects room for MAX_PATH
  // characters; the path comes from the item list instead.
  std::vector<wchar_t> display(MAX_PATH, L'\0');
  const std::wstring title = PfWide(kFolderChooserTitle);
  BROWSEINFOW chooser{};
  chooser.hwndOwner = inOwner;
  chooser.pidlRoot = desktop;
  chooser.pszDisplayName = display.data();
  chooser.lpszTitle = title.c_str();
  const PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&chooser);
  CoTaskMemFree(desktop);
  if (chosen == nullptr) return;
  std::vector<wchar_t> path(kPathChars, L'\0');
  const bool hasPath = SHGetPathFromIDListEx(chosen, path.data(), kPathChars, GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  if (!hasPath) return;
  const std::string folder = PfNarrow(path.data());
  inApp.QueueOrReport(folder, [&folder](MizerBrain& ioBrain) {
    ioBrain.AddFolder(PfJoinPath(folder, "").c_str());
  });
}
