/*
 * Runs both dialogs through one procedure that tells them apart by the init parameter: 0 for the
 * About box, whose controls stay as the resource has them, and a Message for the message dialog,
 * which supplies its caption and text. Each call blocks until OK ends the dialog.
 */
#include "kappwinokdialog.h"

#include <string>

#include "kappcommands.h"
#include "kappwinres.h"
#include "pfwide.h"

namespace {

struct Message {
  std::wstring mCaption;
  std::wstring mText;
};

INT_PTR CALLBACK OKDialogProcedure(HWND inDialog, UINT inMessage, WPARAM inWParam,
                                   LPARAM inLParam) {
  switch (inMessage) {
    case WM_INITDIALOG:
      if (inLParam != 0) {
        const Message& message = *reinterpret_cast<const Message*>(inLParam);
        SetWindowTextW(inDialog, message.mCaption.c_str());
        SetDlgItemTextW(inDialog, kIdMessageText, message.mText.c_str());
      }
      return TRUE;
    case WM_COMMAND:
      // Escape comes as Cancel, and is ignored like any other command.
      if (LOWORD(inWParam) == kIdOK) EndDialog(inDialog, kIdOK);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void KAppShowAbout(HWND inOwner) {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIdAboutDialog), inOwner,
                  OKDialogProcedure, 0);
}

void KAppShowMessage(HWND inOwner, const char* inCaption, const char* inText) {
  // A local is enough: DialogBoxParamW returns after the dialog has closed, and the pointer is
  // read only in WM_INITDIALOG.
  const Message message{PfWide(inCaption), PfWide(inText)};
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIdMessageDialog), inOwner,
                  OKDialogProcedure, reinterpret_cast<LPARAM>(&message));
}
