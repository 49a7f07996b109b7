#include "kappprefsdialog.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <algorithm>

#include "kappdialogs.h"
#include "kapplayout.h"

bool KAppPrefsDialog::Edit(wxWindow* inOwner, const WnPref& inStore) {
  KAppPrefsDialog dialog(inOwner, KAppReadSettings(inStore));
  if (dialog.ShowModal() != kIdOK) return false;
  KAppWriteSettings(inStore, dialog.GetSettings());
  return true;
}

KAppPrefsDialog::KAppPrefsDialog(wxWindow* inOwner, const Settings& inSettings)
    : wxDialog(inOwner, wxID_ANY, wxString::FromUTF8(kKAppPrefsDialog.mCaption), wxDefaultPosition,
               wxDefaultSize, wxCAPTION),
      mRead(inSettings) {
  KAppBuildLayout(this, kKAppPrefsDialog);
  mBackup = Control<wxCheckBox>(kIdPrefBackup);
  mOverwriteBackup = Control<wxCheckBox>(kIdPrefOverwriteBackup);
  mLog = Control<wxCheckBox>(kIdPrefLog);
  mLogAll = Control<wxRadioButton>(kIdPrefLogAll);
  mLogResults = Control<wxRadioButton>(kIdPrefLogResults);
  mAllowCrop = Control<wxCheckBox>(kIdPrefAllowCrop);
  mLossless = Control<wxCheckBox>(kIdPrefLossless);
  for (int i = 0; i < 3; ++i) mLevels[i] = Control<wxRadioButton>(kIdPrefHigh + i);
  // Beside a setting that a machine-wide value decides, the words that say so.
  for (const int id : inSettings.mMachineWide) {
    wxWindow* control = FindWindow(id);
    const wxRect rect = control->GetRect();
    new wxStaticText(this, wxID_ANY, kKAppMachineWideNote,
                     wxPoint(rect.GetRight() + 1 + ConvertDialogToPixels(wxSize(4, 0)).GetWidth(),
                             rect.GetTop()));
  }
  // The toolkit's fonts and indicators can be larger than the layout was
  // drawn for: no control is made smaller than it needs to show its text,
  // and the dialog grows to hold them with the layout's right margin.
  wxSize needed = GetClientSize();
  const wxSize margin = ConvertDialogToPixels(wxSize(12, 0));
  for (wxWindow* control : GetChildren()) {
    wxSize size = control->GetSize();
    size.IncTo(control->GetBestSize());
    control->SetSize(size);
    needed.IncTo(wxSize(control->GetRect().GetRight() + 1 + margin.GetWidth(), 0));
  }
  SetClientSize(needed);
  SetAffirmativeId(kIdOK);
  SetEscapeId(kIdCancel);

  mBackup->SetValue(inSettings.mBackup != 0);
  mOverwriteBackup->SetValue(inSettings.mOverwriteBackup != 0);
  mLog->SetValue(inSettings.mLog != 0);
  mLogAll->SetValue(inSettings.mLogAll != 0);
  mLogResults->SetValue(inSettings.mLogAll == 0);
  mAllowCrop->SetValue(inSettings.mAllowCrop != 0);
  mLossless->SetValue(inSettings.mLossless != 0);
  mLevels[2 - std::min<uint32_t>(inSettings.mQuality, 2)]->SetValue(true);
  for (wxWindow* control :
       {static_cast<wxWindow*>(mBackup), static_cast<wxWindow*>(mLog),
        static_cast<wxWindow*>(mAllowCrop), static_cast<wxWindow*>(mLossless)}) {
    EnableIfChangeable(control, true);
  }
  OnBackupClicked();
  OnLogClicked();
  OnLosslessClicked();
  mLossless->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLosslessClicked(); });

  mBackup->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBackupClicked(); });
  mLog->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLogClicked(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kIdOK); }, kIdOK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kIdCancel); }, kIdCancel);
  CentreOnParent();
}

KAppPrefsDialog::Settings KAppPrefsDialog::GetSettings() const {
  Settings settings;
  settings.mLog = mLog->GetValue() ? 1 : 0;
  settings.mBackup = mBackup->GetValue() ? 1 : 0;
  settings.mOverwriteBackup = mOverwriteBackup->GetValue() ? 1 : 0;
  settings.mLogAll = mLogAll->GetValue() ? 1 : 0;
  settings.mAllowCrop = mAllowCrop->GetValue() ? 1 : 0;
  settings.mLossless = mLossless->GetValue() ? 1 : 0;
  settings.mQuality = mRead.mQuality;
  for (uint32_t i = 0; i < 3; ++i) {
    if (mLevels[i]->GetValue()) settings.mQuality = 2 - i;
  }
  settings.mMachineWide = mRead.mMachineWide;
  return settings;
}

void KAppPrefsDialog::EnableIfChangeable(wxWindow* inControl, bool inEnable) {
  inControl->Enable(inEnable && KAppMayChange(mRead, inControl->GetId()));
}

void KAppPrefsDialog::OnBackupClicked() {
  EnableIfChangeable(mOverwriteBackup, mBackup->GetValue());
}

void KAppPrefsDialog::OnLogClicked() {
  EnableIfChangeable(mLogAll, mLog->GetValue());
  EnableIfChangeable(mLogResults, mLog->GetValue());
}

// The lossy level is open while the mode is lossy; it keeps its choice.
void KAppPrefsDialog::OnLosslessClicked() {
  for (wxRadioButton* level : mLevels) EnableIfChangeable(level, !mLossless->GetValue());
}
