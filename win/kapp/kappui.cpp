#include "kappui.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "kappids.h"
#include "kappmainframe.h"
#include "kappprogress.h"
#include "kapptext.h"

KAppUI::KAppUI(KAppMainFrame& inFrame) : mFrame(inFrame), mFileToDraw(false) {}

void KAppUI::PumpEvents() {
  // Handles what is pending now, without waiting; a pump inside a pump (from
  // a modal message opened in one) does nothing.
  if (!wxTheApp->Yield(true) || !mFileToDraw) return;
  // The toolkit draws changes at its next frame, and the optimiser may keep
  // the program busy for long: before a file is optimised, the panel is
  // drawn as it stands, at once. Other changes are drawn at the toolkit's
  // next frame.
  mFileToDraw = false;
  KAppProgress* progress = mFrame.GetProgress();
  if (progress == nullptr || !progress->IsShownOnScreen()) return;
  progress->Refresh();
  progress->Update();
}

void KAppUI::ShowMessage(const char* inCaption, const char* inText, Icon inIcon) {
  wxMessageDialog message(&mFrame, KAppToText(inText), KAppToText(inCaption),
                          wxOK | (inIcon == kIconError ? wxICON_ERROR : wxICON_NONE));
  message.ShowModal();
}

bool KAppUI::HasProgress() const { return mFrame.GetProgress() != nullptr; }

void KAppUI::EnableButton(int inId, bool inEnable) {
  if (KAppProgress* progress = mFrame.GetProgress()) progress->EnableButton(inId, inEnable);
}

void KAppUI::EnableMenuItem(int inId, bool inEnable) {
  wxMenuItem* item = mFrame.GetMenuBar()->FindItem(KAppMenuItemId(inId));
  if (item != nullptr) item->Enable(inEnable);
}

void KAppUI::SetText(int inId, const char* inText) {
  if (KAppProgress* progress = mFrame.GetProgress()) progress->SetText(inId, KAppToText(inText));
}

void KAppUI::FileStarted(const char* inPath, const MizerTotals& inTotals) {
  KAppDriverView::FileStarted(inPath, inTotals);
  mFileToDraw = true;
}

void KAppUI::EndEventLoop() { wxTheApp->ExitMainLoop(); }
