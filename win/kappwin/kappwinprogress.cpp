/*
 * Opens the modeless progress dialog, keeps its handle in sDialog from initialisation to
 * destruction, and passes button presses to KAppDoCommand along with the current MizerBrain.
 */
#include "kappwinprogress.h"

#include "kappcommand.h"
#include "kappcommands.h"
#include "kappwin.h"
#include "kappwincommands.h"
#include "kappwinres.h"
#include "mizerbrain.h"

namespace {

HWND sDialog = nullptr;

INT_PTR CALLBACK ProgressProcedure(HWND inDialog, UINT inMessage, WPARAM inWParam, LPARAM) {
  switch (inMessage) {
    case WM_INITDIALOG:
      EnableWindow(GetDlgItem(inDialog, kIdPauseButton), FALSE);
      EnableWindow(GetDlgItem(inDialog, kIdCancelButton), FALSE);
      // CreateDialogParamW sends WM_INITDIALOG before it returns, so KAppProgressDialog already
      // answers when the creator gets the handle.
      sDialog = inDialog;
      return TRUE;
    case WM_COMMAND:
      // Pause and Cancel; the dialog opens nothing of its own.
      if (const KApp* app = KApp::Get()) {
        KAppWinShell shell(*app, inDialog);
        KAppDoCommand(shell, MizerBrain::Get(), LOWORD(inWParam));
      }
      return TRUE;
    case WM_DESTROY:
      // The test keeps the end of one dialog from clearing the handle of another.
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
