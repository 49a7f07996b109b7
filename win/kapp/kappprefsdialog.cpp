#include "kappprefsdialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <algorithm>

#include "kappids.h"
#include "kappunits.h"

namespace {

constexpr int kWidth = 227;
constexpr int kHeight = 156;
// The levels' buttons, by QUALITY from the highest.
constexpr const char* kLevelTexts[] = {"High", "Normal", "Low"};

}  // namespace

bool KAppPrefsDialog::Edit(wxWindow* inOwner, const WnPref& inStore) {
  KAppPrefsDialog dialog(inOwner, KAppReadSettings(inStore));
  if (dialog.ShowModal() != kIdOK) return false;
  KAppWriteSettings(inStore, dialog.GetSettings());
  return true;
}

KAppPrefsDialog::KAppPrefsDialog(wxWindow* inOwner, const Settings& inSettings)
    : wxDialog(inOwner, wxID_ANY, "Trimwise " TRIMWISE_VERSION " Preferences", wxDefaultPosition,
               wxDefaultSize, wxCAPTION),
      mRead(inSettings) {
  SetClientSize(KAppDialogRect(this, 0, 0, kWidth, kHeight).GetSize());
  auto place = [this](int inX, int inY, int inWidth, int inHeight) {
    return KAppDialogRect(this, inX, inY, inWidth, inHeight);
  };
  wxRect at = place(15, 15, 137, 10);
  mBackup = new wxCheckBox(this, kIdPrefBackup, "Make a backup before optimizing files.",
                           at.GetPosition(), at.GetSize());
  at = place(31, 31, 89, 10);
  mOverwriteBackup = new wxCheckBox(this, kIdPrefOverwriteBackup, "Overwrite old backups.",
                                    at.GetPosition(), at.GetSize());
  at = place(15, 54, 91, 10);
  mLog = new wxCheckBox(this, kIdPrefLog, "Record results in log file", at.GetPosition(),
                        at.GetSize());
  at = place(35, 70, 71, 10);
  mLogAll = new wxRadioButton(this, kIdPrefLogAll, "Log All Messages", at.GetPosition(),
                              at.GetSize(), wxRB_GROUP);
  at = place(35, 85, 109, 10);
  mLogResults = new wxRadioButton(this, kIdPrefLogResults, "Only Log Optimization Results",
                                  at.GetPosition(), at.GetSize());
  at = place(15, 102, 195, 10);
  mAllowCrop = new wxCheckBox(this, kIdPrefAllowCrop,
                              "Allow cropping of transparent areas in single image GIF's.",
                              at.GetPosition(), at.GetSize());
  at = place(160, 15, 55, 10);
  mLossless = new wxCheckBox(this, kIdPrefLossless, "Lossless", at.GetPosition(), at.GetSize());
  at = place(160, 31, 55, 8);
  new wxStaticText(this, kIdPrefLevelLabel, "Lossy level:", at.GetPosition(), at.GetSize());
  for (int i = 0; i < 3; ++i) {
    at = place(165, 43 + 13 * i, 45, 10);
    mLevels[i] = new wxRadioButton(this, kIdPrefHigh + i, kLevelTexts[i], at.GetPosition(),
                                   at.GetSize(), i == 0 ? wxRB_GROUP : 0);
  }
  at = place(105, 130, 48, 15);
  wxButton* ok = new wxButton(this, kIdOK, "OK", at.GetPosition(), at.GetSize());
  at = place(165, 130, 50, 14);
  new wxButton(this, kIdCancel, "Cancel", at.GetPosition(), at.GetSize());
  ok->SetDefault();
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
