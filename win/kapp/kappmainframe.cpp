#include "kappmainframe.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <new>

#include "kappabout.h"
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
#include "lmerrorcode.h"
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
    if (!DoCommand(KAppMenuCommand(inEvent.GetId()))) inEvent.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& inEvent) {
    if (!DoCommand(inEvent.GetId())) inEvent.Skip();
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
    QueueOrReport(item,
                  [&item](MizerBrain& ioBrain) { KAppQueueDropped(ioBrain, KAppToPath(item)); });
  }
}

void KAppMainFrame::QueueChosenFiles(const wxArrayString& inPaths) {
  for (const wxString& item : inPaths) {
    QueueOrReport(item,
                  [&item](MizerBrain& ioBrain) { ioBrain.AddPath(KAppToPath(item).c_str()); });
  }
}

void KAppMainFrame::QueueOrReport(const wxString& inItem,
                                  const std::function<void(MizerBrain&)>& inQueue) {
  MizerBrain* brain = MizerBrain::Get();
  if (brain == nullptr) return;
  try {
    inQueue(*brain);
  } catch (const LmErrorCode&) {
    ReportMemoryError(inItem);
  } catch (const std::bad_alloc&) {
    ReportMemoryError(inItem);
  }
}

bool KAppMainFrame::DoCommand(int inCommand) {
  MizerBrain* brain = MizerBrain::Get();
  // A failure in a command (only memory can run out here) is not reported
  // and must not reach a run whose pump dispatched the command.
  try {
    switch (inCommand) {
      case kIdMenuExit: Close(); break;
      case kIdMenuAbout: KAppAbout::ShowAbout(this); break;
      case kIdMenuPause:
      case kIdPauseButton:
        if (brain != nullptr) brain->Pause();
        break;
      case kIdMenuCancel:
      case kIdCancelButton:
        if (brain != nullptr) brain->Cancel();
        break;
      case kIdMenuOpenFiles: OpenFiles(this); break;
      case kIdAccelOpenFiles: OpenFiles(mAppWindow); break;
      case kIdMenuOpenFolder: OpenFolder(); break;
      case kIdMenuOpenLog: OpenLog(); break;
      case kIdMenuClearLog:
        if (brain != nullptr) brain->GetLog().ClearLog();
        break;
      case kIdMenuPreferences: KAppPrefsDialog::Edit(this, mStore); break;
      default: return false;
    }
  } catch (const LmErrorCode&) {
  } catch (const std::bad_alloc&) {
  }
  return true;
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
  DoCommand(kIdAccelOpenFiles);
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

void KAppMainFrame::OpenFiles(wxWindow* inOwner) {
  wxFileDialog dialog(inOwner, wxFileSelectorPromptStr, wxString(), wxString(),
                      "GIF files|*.[gG][iI][fF]", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  QueueChosenFiles(paths);
}

void KAppMainFrame::OpenFolder() {
  wxDirDialog dialog(this, kFolderChooserTitle, wxString(),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString folder = dialog.GetPath();
  if (folder.empty()) return;
  QueueOrReport(folder, [&folder](MizerBrain& ioBrain) {
    ioBrain.AddFolder((KAppToPath(folder) + '/').c_str());
  });
}

void KAppMainFrame::OpenLog() {
  // The log opens in the program the desktop associates with it; a failure
  // is told in a message box.
  KAppOpenFile(this, MizerLog::GetLogPath(), mCommandFolder);
}

void KAppMainFrame::ReportMemoryError(const wxString& inPath) {
  KAppMessage::ShowMessage(this, kMemoryCaption, inPath);
}
