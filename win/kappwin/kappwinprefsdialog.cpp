#include "kappwinprefsdialog.h"

#include "kappcommands.h"
#include "kappsettings.h"
#include "kappwinres.h"

namespace {

void Check(HWND inDialog, int inId, uint32_t inValue) {
  CheckDlgButton(inDialog, inId, inValue != 0 ? BST_CHECKED : BST_UNCHECKED);
}

uint32_t Checked(HWND inDialog, int inId) {
  return IsDlgButtonChecked(inDialog, inId) == BST_CHECKED ? 1 : 0;
}

void Enable(HWND inDialog, int inId, bool inEnable) {
  EnableWindow(GetDlgItem(inDialog, inId), inEnable);
}

// The choice of what is logged is open while logging is on; overwriting
// backups while backups are made. A greyed control keeps its state.
void EnableDependents(HWND inDialog) {
  Enable(inDialog, kIdPrefOverwriteBackup, Checked(inDialog, kIdPrefBackup) != 0);
  Enable(inDialog, kIdPrefLogAll, Checked(inDialog, kIdPrefLog) != 0);
  Enable(inDialog, kIdPrefLogResults, Checked(inDialog, kIdPrefLog) != 0);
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
      Check(inDialog, kIdPrefLogResults, settings.mLogAll == 0);
      Check(inDialog, kIdPrefAllowCrop, settings.mAllowCrop);
      EnableDependents(inDialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(inWParam)) {
        case kIdPrefBackup:
        case kIdPrefLog: EnableDependents(inDialog); break;
        case kIdOK: {
          KAppSettings& settings =
              *reinterpret_cast<KAppSettings*>(GetWindowLongPtrW(inDialog, DWLP_USER));
          settings.mLog = Checked(inDialog, kIdPrefLog);
          settings.mBackup = Checked(inDialog, kIdPrefBackup);
          settings.mOverwriteBackup = Checked(inDialog, kIdPrefOverwriteBackup);
          settings.mLogAll = Checked(inDialog, kIdPrefLogAll);
          settings.mAllowCrop = Checked(inDialog, kIdPrefAllowCrop);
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
  if (ended != kIdOK) return false;
  KAppWriteSettings(inStore, settings);
  return true;
}
