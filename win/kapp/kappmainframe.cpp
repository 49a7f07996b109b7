#include "kappmainframe.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include "kappabout.h"
#include "kappcommand.h"
#include "kappcommands.h"
#include "kappdroptarget.h"
#include "kappicon.h"
#include "kappids.h"
#include "kappmenu.h"
#include "kappmessage.h"
#include "kappopener.h"
#include "kappprefsdialog.h"
#include "kappprogress.h"
#include "kappqueue.h"
#include "kapptext.h"
#include "kappwords.h"
#include "mizerbrain.h"
#include "mizerlog.h"
#include "mizerui.h"

namespace {

constexpr long kFrameStyle =
    wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN;

wxMenuBar* NewMenuBar() {
  wxMenuBar* bar = new wxMenuBar;
  wxMenu* popup = nullptr;
  for (const KAppMenuEntry& entry : kKAppMenu) {
    const wxString text = wxString::FromUTF8(entry.mText);
    switch (entry.mKind) {
      case kKAppPopup:
        popup = new wxMenu;
        bar->Append(popup, text);
        break;
      case kKAppItem: popup->Append(KAppMenuItemId(entry.mCommand), text); break;
      case kKAppGreyed:
        popup->Append(KAppMenuItemId(entry.mCommand), text);
        popup->Enable(KAppMenuItemId(entry.mCommand), false);
        break;
      case kKAppSeparator: popup->AppendSeparator(); break;
    }
  }
  return bar;
}

}  // namespace

KAppMainFrame::KAppMainFrame(const WnPref& inStore, const std::string& inCommandFolder)
    : wxFrame(nullptr, wxID_ANY, kMainWindowTitle, wxDefaultPosition, wxDefaultSize, kFrameStyle),
      mStore(inStore),
      mCommandFolder(inCommandFolder),
      mAppWindow(nullptr),
      mProgress(nullptr),
      mTimer(this, kIdTimer) {
  SetIcon(KAppIcon::GetIcon());
  SetMenuBar(NewMenuBar());
  // Below the client area, the status line tells which file of how many a
  // run is at, and the run's result.
  CreateStatusBar(1);
  // The frame keeps its only child, the application window, filling the
  // client area; the progress panel covers the application window.
  mAppWindow =
      new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(80, 80), wxCLIP_CHILDREN, "Main Window");
  mAppWindow->SetOwnBackgroundColour(*wxWHITE);
  mProgress = new KAppProgress(mAppWindow);
  SetClientSize(mProgress->GetSize());
  SetSizeHints(GetSize(), GetSize());
  mAppWindow->SetSize(GetClientSize());
  SetDropTarget(new KAppDropTarget(*this));
  mAppWindow->SetDropTarget(new KAppDropTarget(*this));

  Bind(wxEVT_MENU, [this](wxCommandEvent& inEvent) {
    if (!KAppDoCommand(*this, MizerBrain::Get(), KAppMenuCommand(inEvent.GetId()))) inEvent.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& inEvent) {
    if (!KAppDoCommand(*this, MizerBrain::Get(), inEvent.GetId())) inEvent.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, &KAppMainFrame::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &KAppMainFrame::OnClose, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
}

void KAppMainFrame::ShowCentred() {
  CentreOnScreen();
  Show();
  // With both buttons greyed the panel holds the keyboard focus, so that
  // Ctrl+O reaches this frame.
  mProgress->SetFocus();
}

bool KAppMainFrame::StartTimer() { return mTimer.Start(kTimerMilliseconds); }

void KAppMainFrame::QueueDropped(const wxArrayString& inPaths) {
  for (const wxString& item : inPaths) {
    const std::string path = KAppToPath(item);
    QueueOrReport(path, [&path](MizerBrain& ioBrain) { KAppQueueDropped(ioBrain, path); });
  }
}

void KAppMainFrame::QueueChosenFiles(const wxArrayString& inPaths) {
  for (const wxString& item : inPaths) {
    const std::string path = KAppToPath(item);
    QueueOrReport(path, [&path](MizerBrain& ioBrain) { ioBrain.AddPath(path.c_str()); });
  }
}

void KAppMainFrame::QueueOrReport(const std::string& inItem,
                                  const std::function<void(MizerBrain&)>& inQueue) {
  KAppQueueOrReport(*this, MizerBrain::Get(), inItem, inQueue);
}

void KAppMainFrame::OnCharHook(wxKeyEvent& inEvent) {
  if (inEvent.GetModifiers() != wxMOD_CONTROL || inEvent.GetKeyCode() != 'O') {
    inEvent.Skip();
    return;
  }
  // Ctrl+O is translated by the outer event loop only: during a run, whose
  // pumps dispatch events untranslated, it does nothing.
  const MizerBrain* brain = MizerBrain::Get();
  if (brain != nullptr && brain->IsBusy()) return;
  KAppDoCommand(*this, MizerBrain::Get(), kIdAccelOpenFiles);
}

void KAppMainFrame::OnClose(wxCloseEvent& inEvent) {
  // The window stays: the program ends at the next tick that finds the
  // driver idle.
  MizerBrain* brain = MizerBrain::Get();
  if (brain != nullptr) brain->RequestQuit();
  if (inEvent.CanVeto()) inEvent.Veto();
}

void KAppMainFrame::OnTimer() {
  MizerBrain* brain = MizerBrain::Get();
  if (brain != nullptr) brain->Run();
}

void KAppMainFrame::Exit() { Close(); }

void KAppMainFrame::ShowAbout() { KAppAbout::ShowAbout(this); }

void KAppMainFrame::ChooseFiles(bool inFromKeyboard) {
  // Ctrl+O is translated for the application window, which owns the dialog
  // then; the menu's item reaches the frame.
  wxFileDialog dialog(inFromKeyboard ? mAppWindow : static_cast<wxWindow*>(this),
                      wxFileSelectorPromptStr, wxString(), wxString(), "GIF files|*.[gG][iI][fF]",
                      wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  QueueChosenFiles(paths);
}

void KAppMainFrame::ChooseFolder() {
  wxDirDialog dialog(this, kFolderChooserTitle, wxString(),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString folder = dialog.GetPath();
  if (folder.empty()) return;
  const std::string path = KAppToPath(folder);
  QueueOrReport(path, [&path](MizerBrain& ioBrain) { ioBrain.AddFolder((path + '/').c_str()); });
}

void KAppMainFrame::OpenLog() {
  // The log opens in the program the desktop associates with it; a failure
  // is told in a message box.
  KAppOpenFile(this, MizerLog::GetLogPath(), mCommandFolder);
}

void KAppMainFrame::EditPreferences() { KAppPrefsDialog::Edit(this, mStore); }

void KAppMainFrame::ShowMemoryMessage(const std::string& inItem) {
  ReportMemoryError(KAppToText(inItem.c_str()));
}

void KAppMainFrame::ReportMemoryError(const wxString& inPath) {
  KAppMessage::ShowMessage(this, kMemoryCaption, inPath);
}
