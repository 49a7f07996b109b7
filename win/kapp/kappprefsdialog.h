// The Preferences dialog: the five user settings of the preference store as
// check boxes and radio buttons, written back when the user presses OK.
#pragma once

#include <wx/dialog.h>

#include "kappsettings.h"

class wxCheckBox;
class wxRadioButton;
class WnPref;

class KAppPrefsDialog : public wxDialog {
 public:
  using Settings = KAppSettings;

  // Reads the settings, shows the dialog modally over inOwner and, when the
  // user presses OK, writes them; true then, false on Cancel.
  static bool Edit(wxWindow* inOwner, const WnPref& inStore);

  KAppPrefsDialog(wxWindow* inOwner, const Settings& inSettings);

  // The settings as the controls show them; a greyed control counts as it
  // is ticked or selected.
  Settings GetSettings() const;

 private:
  // The control inId of the layout, of its kind.
  template <typename T>
  T* Control(int inId) const {
    return static_cast<T*>(FindWindow(inId));
  }
  void OnBackupClicked();
  void OnLogClicked();
  // Enables inControl when inEnable and the user may change its setting.
  void EnableIfChangeable(wxWindow* inControl, bool inEnable);
  void OnLosslessClicked();

  wxCheckBox* mBackup;
  wxCheckBox* mOverwriteBackup;
  wxCheckBox* mLog;
  wxRadioButton* mLogAll;
  wxRadioButton* mLogResults;
  wxCheckBox* mAllowCrop;
  wxCheckBox* mLossless;
  wxRadioButton* mLevels[3];  // high, normal, low
  const Settings mRead;       // as the dialog was opened with
};
