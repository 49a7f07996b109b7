/*
 * Carries the batch driver's requests to the windows: texts are widened and set in the progress
 * dialog, the status bar or a message box, and buttons and menu items are switched. A long run
 * stays responsive only through PumpEvents, which dispatches what has gathered in the queue. The
 * dialog handle is fetched anew at each call, so HasProgress follows its opening and closing.
 */
#include "kappwinui.h"

#include "kappwin.h"
#include "kappwinprogress.h"
#include "pfwide.h"

KAppWinUI::KAppWinUI(const KApp& inApp) : mApp(inApp) {}

void KAppWinUI::PumpEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The end of the message loop belongs to the loop: it is put back.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Going round again would take the quit message just posted, without end.
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void KAppWinUI::ShowMessage(const char* inCaption, const char* inText, Icon inIcon) {
  // MessageBoxW runs its own modal loop, so the caller waits here until the user answers.
  MessageBoxW(mApp.GetMainWindow(), PfWide(inText).c_str(), PfWide(inCaption).c_str(),
              MB_OK | (inIcon == kIconError ? MB_ICONERROR : 0));
}

bool KAppWinUI::HasProgress() const { return KAppProgressDialog() != nullptr; }

void KAppWinUI::EnableButton(int inId, bool inEnable) {
  EnableWindow(GetDlgItem(KAppProgressDialog(), inId), inEnable);
}

void KAppWinUI::EnableMenuItem(int inId, bool inEnable) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STATE;
  if (!GetMenuItemInfoW(mApp.GetMenu(), inId, FALSE, &item)) return;
  item.fState = inEnable ? MFS_ENABLED : MFS_GRAYED;
  SetMenuItemInfoW(mApp.GetMenu(), inId, FALSE, &item);
}

void KAppWinUI::SetText(int inId, const char* inText) {
  SetDlgItemTextW(KAppProgressDialog(), inId, PfWide(inText).c_str());
}

void KAppWinUI::SetStatus(const char* inText) {
  SetWindowTextW(mApp.GetStatusBar(), PfWide(inText).c_str());
}

void KAppWinUI::EndEventLoop() { PostQuitMessage(0); }
