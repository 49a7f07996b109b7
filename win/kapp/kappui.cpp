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

// The longest a pump waits for a changed button to be drawn.
constexpr auto kMaxDrawWait = std::chrono::milliseconds(50);

}  // namespace

KAppUI::KAppUI(KAppMainFrame& inFrame)
    : mFrame(inFrame), mFileToDraw(false), mButtonsChanged(false) {}

void KAppUI::PumpEvents() {
  // Handles what is pending now, without waiting; a pump inside a pump (from
  // a modal message opened in one) does nothing.
  if (!wxTheApp->Yield(true) || !(mFileToDraw || mButtonsChanged)) return;
  KAppProgress* progress = mFrame.GetProgress();
  if (progress == nullptr || !progress->IsShownOnScreen()) return;
  // The optimiser may keep the program busy for long, so before a file is
  // optimised the panel is drawn as it stands. Texts are drawn at once; a
  // button's new state is drawn by the toolkit in its own frames, so after
  // one changed (a few times a run) the pump goes on handling events until
  // the panel has been painted, for a frame or two at most.
  if (mButtonsChanged) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const uint64_t painted = progress->GetPaintCount();
    const auto deadline = std::chrono::steady_clock::now() + kMaxDrawWait;
    while (loop != nullptr && progress->GetPaintCount() == painted &&
           std::chrono::steady_clock::now() < deadline) {
      loop->DispatchTimeout(5);
    }
  }
  mButtonsChanged = false;
  mFileToDraw = false;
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
  mButtonsChanged = true;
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

void KAppUI::SetStatus(const char* inText) { mFrame.SetStatusText(KAppToText(inText)); }

void KAppUI::EndEventLoop() { wxTheApp->ExitMainLoop(); }
