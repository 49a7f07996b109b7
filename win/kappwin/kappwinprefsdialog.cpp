/*
 * Edits a copy of the settings in a modal dialog and writes it to the store only after OK.
 * KAppEditPreferences holds the copy on its stack and passes its address as the init parameter;
 * the procedure keeps that in DWLP_USER, where the helpers and the OK case find it. A dependent
 * control is enabled only when the user may change its setting and the control it depends on
 * allows it.
 */
#include "kappwinprefsdialog.h"

#include <algorithm>
#include <string>

#include "kappcommands.h"
#include "kappsettings.h"
#include "kappwinres.h"
#include "pfwide.h"

namespace {

void Check(HWND inDialog, int inId, uint32_t inValue) {
  CheckDlgButton(inDialog, inId, inValue != 0 ? BST_CHECKED : BST_UNCHECKED);
}

uint32_t Checked(HWND inDialog, int inId) {
  return IsDlgButtonChecked(inDialog, inId) == BST_CHECKED ? 1 : 0;
}

// Usable only once WM_INITDIALOG has stored the pointer, which is why that case stores it before
// it calls any helper.
const KAppSettings& SettingsOf(HWND inDialog) {
  return *reinterpret_cast<const KAppSettings*>(GetWindowLongPtrW(inDialog, DWLP_USER));
}

// Enables the control when inEnable and the user may change its setting.
void Enable(HWND inDialog, int inId, bool inEnable) {
  EnableWindow(GetDlgItem(inDialog, inId), inEnable && KAppMayChange(SettingsOf(inDialog), inId));
}

// The choice of what is logged is open while logging is on; overwriting
// backups while backups are made. A greyed control keeps its state.
void EnableDependents(HWND inDialog) {
  Enable(inDialog, kIdPrefOverwriteBackup, Checked(inDialog, kIdPrefBackup) != 0);
  Enable(inDialog, kIdPrefLogAll, Checked(inDialog, kIdPrefLog) != 0);
  Enable(inDialog, kIdPrefLogResults, Checked(inDialog, kIdPrefLog) != 0);
  // The lossy level while the mode is lossy.
  for (const int id : {kIdPrefHigh, kIdPrefNormal, kIdPrefLow}) {
    Enable(inDialog, id, Checked(inDialog, kIdPrefLossless) == 0);
  }
}

// Beside each control of a setting that a machine-wide value decides, the
// words that say so, in the dialog's font; the dialog grows to hold them.
void ShowMachineWideNotes(HWND inDialog) {
  const std::wstring note = PfWide(kKAppMachineWideNote);
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(inDialog, WM_GETFONT, 0, 0));
  // In dialog units: a gap of 4 before the note and 7 after it, turned into pixels for the
  // dialog's font.
  RECT margin{4, 0, 7, 0};
  MapDialogRect(inDialog, &margin);
  LONG right = 0;
  for (const int id : SettingsOf(inDialog).mMachineWide) {
    const HWND control = GetDlgItem(inDialog, id);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, inDialog, reinterpret_cast<POINT*>(&rect), 2);
    const HDC dc = GetDC(inDialog);
    // A DC from GetDC starts with the system font, so the dialog's font must be selected for the
    // measured width to fit the note.
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, note.c_str(), int(note.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(inDialog, dc);
    const HWND text =
        CreateWindowW(L"STATIC", note.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                      rect.right + margin.left, rect.top, extent.cx, rect.bottom - rect.top,
                      inDialog, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    right = std::max(right, rect.right + margin.left + extent.cx + margin.right);
  }
  RECT client;
  GetClientRect(inDialog, &client);
  // With no machine-wide setting right is still 0, and the dialog keeps its size.
  if (right <= client.right) return;
  RECT window;
  GetWindowRect(inDialog, &window);
  // Adds what the client area lacks to the window's width: with right at 420 and client.right at
  // 400 the window grows by 20.
  SetWindowPos(inDialog, nullptr, 0, 0, window.right - window.left + right - client.right,
               window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER);
}

INT_PTR CALLBACK PrefsProcedure(HWND inDialog, UINT inMessage, WPARAM inWParam, LPARAM inLParam) {
  switch (inMessage) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(inDialog, DWLP_USER, inLParam);
      const KAppSettings& settings = *reinterpret_cast<const KAppSettings*>(inLParam);
      Check(inDialog, kIdPrefBackup, settings.mBackup);
      Check(inDialog, kIdPrefOverwriteBackup, settings.mOverwriteBackup);
      Check(inDialog, kIdPrefLog, settings.mLog);
      Check(inDialog, kIdPrefLogAll, settings.mLogAll);
      // The opposite of mLogAll, so the OK case needs to read back only kIdPrefLogAll.
      Check(inDialog, kIdPrefLogResults, settings.mLogAll == 0);
      Check(inDialog, kIdPrefAllowCrop, settings.mAllowCrop);
      Check(inDialog, kIdPrefLossless, settings.mLossless);
      // A quality above 2 counts as 2: 2 or 5 checks kIdPrefHigh, 1 the id after it and 0 the id
      // after that. The three level ids must therefore stay consecutive, from high to low.
      Check(inDialog, kIdPrefHigh - int(std::min<uint32_t>(settings.mQuality, 2)) + 2, 1);
      for (const int id : {kIdPrefBackup, kIdPrefLog, kIdPrefAllowCrop, kIdPrefLossless}) {
        Enable(inDialog, id, true);
      }
      EnableDependents(inDialog);
      ShowMachineWideNotes(inDialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(inWParam)) {
        case kIdPrefBackup:
        case kIdPrefLog:
        case kIdPrefLossless: EnableDependents(inDialog); break;
        case kIdOK: {
          KAppSettings& settings =
              *reinterpret_cast<KAppSettings*>(GetWindowLongPtrW(inDialog, DWLP_USER));
          // Greyed controls are read as well; they keep their check, so turning logging off does
          // not lose the choice of what is logged.
          settings.mLog = Checked(inDialog, kIdPrefLog);
          settings.mBackup = Checked(inDialog, kIdPrefBackup);
          settings.mOverwriteBackup = Checked(inDialog, kIdPrefOverwriteBackup);
          settings.mLogAll = Checked(inDialog, kIdPrefLogAll);
          settings.mAllowCrop = Checked(inDialog, kIdPrefAllowCrop);
          settings.mLossless = Checked(inDialog, kIdPrefLossless);
          for (const int id : {kIdPrefHigh, kIdPrefNormal, kIdPrefLow}) {
            // The distance from kIdPrefLow is the level, the reverse of the choice in
            // WM_INITDIALOG; with no level checked, mQuality keeps its value.
            if (Checked(inDialog, id) != 0) settings.mQuality = uint32_t(kIdPrefLow - id);
          }
          EndDialog(inDialog, kIdOK);
          break;
        }
        case kIdCancel: EndDialog(inDialog, kIdCancel); break;
        default: break;
      }
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

bool KAppEditPreferences(HWND inOwner, const WnPref& inStore) {
  KAppSettings settings = KAppReadSettings(inStore);
  const INT_PTR ended =
      DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIdPrefsDialog), inOwner,
                      PrefsProcedure, reinterpret_cast<LPARAM>(&settings));
  // A dialog that could not be created gives -1 and ends here as a cancelled one does.
  if (ended != kIdOK) return false;
  KAppWriteSettings(inStore, settings);
  return true;
}
