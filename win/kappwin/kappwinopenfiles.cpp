/*
 * Shows the common open dialog, splits what it wrote into the file buffer into paths and queues
 * them one by one. Cancelling queues nothing; a selection that overflows the buffer brings up a
 * message instead.
 */
#include "kappwinopenfiles.h"

#include <cderr.h>
#include <commdlg.h>

#include "kappwin.h"
#include "kappwinokdialog.h"
#include "mizerbrain.h"
#include "pfpath.h"
#include "pfwide.h"

namespace {

// A label and its pattern; the literal's own NUL after the written one ends the list.
constexpr wchar_t kFilter[] = L"GIF files\0*.GIF\0";
constexpr DWORD kOptions =
    OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;

}  // namespace

std::vector<std::string> KAppChosenPaths(const wchar_t* inFiles, bool inSingle) {
  if (inSingle) return {PfNarrow(inFiles)};
  const std::string folder = PfNarrow(inFiles);
  std::vector<std::string> paths;
  // For "C:\Pics", "a.gif", "b.gif" and the empty string that ends them, this starts at a.gif,
  // steps 6 characters to b.gif and stops at the empty string.
  for (const wchar_t* name = inFiles + wcslen(inFiles) + 1; *name != L'\0';
       name += wcslen(name) + 1) {
    paths.push_back(PfJoinPath(folder, PfNarrow(name)));
  }
  return paths;
}

void KAppOpenFiles(const KApp& inApp, HWND inOwner) {
  std::vector<wchar_t> files(kChosenFilesChars, L'\0');
  wcscpy(files.data(), L"*.GIF");
  std::vector<wchar_t> title(MAX_PATH, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = inOwner;
  // The one filter, and no custom one: an empty custom filter would stand
  // first in "Files of type" and let every file through.
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = files.data();
  // One less than the buffer holds, so its last character stays the NUL it was filled with.
  dialog.nMaxFile = static_cast<DWORD>(files.size() - 1);
  dialog.lpstrFileTitle = title.data();
  dialog.nMaxFileTitle = static_cast<DWORD>(title.size());
  dialog.Flags = kOptions;
  if (!GetOpenFileNameW(&dialog)) {
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
      KAppShowMessage(inApp.GetMainWindow(), kTooManyFilesCaption, kTooManyFilesText);
    }
    return;
  }
  for (const std::string& path : KAppChosenPaths(files.data(), title[0] != L'\0')) {
    inApp.QueueOrReport(path, [&path](MizerBrain& ioBrain) { ioBrain.AddPath(path.c_str()); });
  }
}
