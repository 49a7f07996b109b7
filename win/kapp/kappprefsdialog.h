// The Preferences dialog: the five user settings of the preference store as
// check boxes and radio buttons, written back when the user presses OK.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

class wxCheckBox;
class wxRadioButton;
class WnPref;

class KAppPrefsDialog : public wxDialog {
 public:
  // The five settings, each 0 or 1.
  struct Settings {
    uint32_t mBackup;
    uint32_t mLog;
    uint32_t mOverwriteBackup;
    uint32_t mAllowCrop;
    uint32_t mLogAll;
  };

  // Reads the settings, shows the dialog modally over inOwner and, when the
  // user presses OK, writes them; true then, false on Cancel.
  static bool Edit(wxWindow* inOwner, const WnPref& inStore);

  // The settings as they stand in the store, absent ones at their defaults.
  static Settings Read(const WnPref& inStore);
  // Writes the five settings.
  static void Write(const WnPref& inStore, const Settings& inSettings);

  KAppPrefsDialog(wxWindow* inOwner, const Settings& inSettings);

  // The settings as the controls show them; a greyed control counts as it
  // is ticked or selected.
  Settings GetSettings() const;

 private:
  void OnBackupClicked();
  void OnLogClicked();

  wxCheckBox* mBackup;
  wxCheckBox* mOverwriteBackup;
  wxCheckBox* mLog;
  wxRadioButton* mLogAll;
  wxRadioButton* mLogResults;
  wxCheckBox* mAllowCrop;
};
