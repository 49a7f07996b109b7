#include "kappwinprogress.h"

#include "kappcommands.h"
#include "kappwinguard.h"
#include "kappwinres.h"
#include "mizerbrain.h"

namespace {

HWND sDialog = nullptr;

INT_PTR CALLBACK ProgressProcedure(HWND inDialog, UINT inMessage, WPARAM inWParam, LPARAM) {
  switch (inMessage) {
    case WM_INITDIALOG:
      EnableWindow(GetDlgItem(inDialog, kIdPauseButton), FALSE);
      EnableWindow(GetDlgItem(inDialog, kIdCancelButton), FALSE);
      sDialog = inDialog;
      return TRUE;
    case WM_COMMAND: {
      MizerBrain* brain = MizerBrain::Get();
      if (brain == nullptr) return TRUE;
      KAppGuarded([&] {
        if (LOWORD(inWParam) == kIdPauseButton) brain->Pause();
        if (LOWORD(inWParam) == kIdCancelButton) brain->Cancel();
      });
      return TRUE;
    }
    case WM_DESTROY:
      if (sDialog == inDialog) sDialog = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

HWND KAppCreateProgress(HINSTANCE inInstance, HWND inParent) {
  return CreateDialogParamW(inInstance, MAKEINTRESOURCEW(kIdProgressDialog), inParent,
                            ProgressProcedure, 0);
}

HWND KAppProgressDialog() { return sDialog; }
