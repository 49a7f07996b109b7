#include "kappui.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <chrono>

#include "kappids.h"
#include "kappmainframe.h"
#include "kappprogress.h"
#include "kapptext.h"

namespace {

// The longest a pump waits for the panel to be drawn.
constexpr auto kMaxDrawWait = std::chrono::milliseconds(50);

}  // namespace

KAppUI::KAppUI(KAppMainFrame& inFrame) : mFrame(inFrame), mChanged(false) {}

void KAppUI::PumpEvents() {
  // Handles what is pending now; a pump inside a pump (from a modal message
  // opened in one) does nothing.
  if (!wxTheApp->Yield(true) || !mChanged) return;
  // The toolkit draws changes at its next frame, and the optimiser may keep
  // the program busy for long: the pump goes on handling events until the
  // panel has been drawn as it stands, for a frame or two at most.
  mChanged = false;
  KAppProgress* progress = mFrame.GetProgress();
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (progress == nullptr || loop == nullptr || !progress->IsShownOnScreen()) return;
  const uint64_t painted = progress->GetPaintCount();
  const auto deadline = std::chrono::steady_clock::now() + kMaxDrawWait;
  while (progress->GetPaintCount() == painted && std::chrono::steady_clock::now() < deadline) {
    loop->DispatchTimeout(5);
  }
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
  mChanged = true;
}

void KAppUI::EnableMenuItem(int inId, bool inEnable) {
  wxMenuItem* item = mFrame.GetMenuBar()->FindItem(KAppMenuItemId(inId));
  if (item != nullptr) item->Enable(inEnable);
}

void KAppUI::SetText(int inId, const char* inText) {
  if (KAppProgress* progress = mFrame.GetProgress()) progress->SetText(inId, KAppToText(inText));
  mChanged = true;
}

void KAppUI::EndEventLoop() { wxTheApp->ExitMainLoop(); }
