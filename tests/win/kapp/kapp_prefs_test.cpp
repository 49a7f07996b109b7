// The Preferences dialog, worked with real clicks and keys.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kapp_test_support.h"
#include "kappids.h"
#include "kappprefsdialog.h"
#include "mizerprefs.h"
#include "wnpref.h"

namespace kapptest {
namespace {

// Opens the Preferences dialog on stored settings, works it through a list of steps and checks
// both the controls and what is stored afterwards. Edit blocks in the dialog while a Script runs
// the steps, each repeated until it returns true, so a click is followed by a step that waits for
// its effect. Settings are stored before Edit and read back after it. A read passes 99 as the
// fallback, a number no test stores, so getting 99 back means that nothing was written.
class PrefsDialogTest : public UserFoldersTest {
 protected:
  void SetUp() override {
    UserFoldersTest::SetUp();
    // The owner is made after the base class has set up and deleted before it tears down.
    mOwner = new wxFrame(nullptr, wxID_ANY, "owner");
    mOwner->Show();
  }
  void TearDown() override {
    // A plain delete takes effect at once; Destroy would put it off until an event loop is idle,
    // and none need run here.
    delete mOwner;
    UserFoldersTest::TearDown();
  }

  // Opens the dialog on the program's store and works inSteps in it; returns
  // what the dialog function returned.
  bool Edit(std::vector<std::function<bool()>> inSteps) {
    // This first step finds the dialog once it is on the screen and stores it in mDialog, which
    // the other steps rely on.
    inSteps.insert(inSteps.begin(), [this] {
      mDialog = FindWindowOf<KAppPrefsDialog>();
      return mDialog != nullptr && mDialog->IsShownOnScreen();
    });
    // The second function closes the dialog as cancelled, so that the modal loop can end even when
    // a step never comes true.
    Script script(std::move(inSteps), [this] {
      if (mDialog != nullptr) mDialog->EndModal(kIdCancel);
    });
    const bool result = KAppPrefsDialog::Edit(mOwner, WnPref(kPrefProduct, kPrefVersion));
    // Fails when the dialog closed before the last step was done, so checks inside the steps
    // cannot be skipped unnoticed.
    EXPECT_TRUE(script.IsDone());
    return result;
  }

  // The cast is unchecked: inId has to be a check box of the open dialog. Radio asks the same for
  // radio buttons.
  wxCheckBox* Check(int inId) { return static_cast<wxCheckBox*>(mDialog->FindWindow(inId)); }
  wxRadioButton* Radio(int inId) { return static_cast<wxRadioButton*>(mDialog->FindWindow(inId)); }
  // A real click on a control, then a wait until it has taken effect.
  std::function<bool()> Click(int inId) {
    // The control is looked up when the step runs, not when the list is built, because the dialog
    // does not exist before Edit opens it.
    return [this, inId] {
      ClickOn(mDialog->FindWindow(inId));
      return true;
    };
  }
  std::function<bool()> UntilTicked(int inId, bool inTicked) {
    return [this, inId, inTicked] { return Check(inId)->GetValue() == inTicked; };
  }

  wxFrame* mOwner = nullptr;
  // Set by the first step of Edit and meant for use by the steps only; each call to Edit finds its
  // own dialog.
  KAppPrefsDialog* mDialog = nullptr;
};

TEST_F(PrefsDialogTest, FirstStartShowsTheDefaultsAndCancelWritesNothing) {
  struct Control {
    int mId;
    const char* mText;
    int mX, mY, mWidth, mHeight;
  };
  // Positions and sizes are in dialog units and are turned into pixels by the dialog itself before
  // comparing.
  const Control controls[] = {
      {kIdPrefBackup, "Make a backup before optimizing files.", 15, 15, 137, 10},
      {kIdPrefOverwriteBackup, "Overwrite old backups.", 31, 31, 89, 10},
      {kIdPrefLog, "Record results in log file", 15, 54, 91, 10},
      {kIdPrefLogAll, "Log All Messages", 35, 70, 71, 10},
      {kIdPrefLogResults, "Only Log Optimization Results", 35, 85, 109, 10},
      {kIdPrefAllowCrop, "Allow cropping of transparent areas in single image GIF's.", 15, 102, 195,
       10},
      {kIdOK, "OK", 105, 130, 48, 15},
      {kIdCancel, "Cancel", 165, 130, 50, 14},
  };
  const bool result = Edit({
      [&] {
        EXPECT_EQ(mDialog->GetTitle(), "Trimwise " TRIMWISE_VERSION " Preferences");
        EXPECT_FALSE(mDialog->GetWindowStyleFlag() & wxCLOSE_BOX);
        EXPECT_EQ(mDialog->GetClientSize().GetHeight(),
                  mDialog->ConvertDialogToPixels(wxSize(227, 156)).GetHeight());
        // The height has to match exactly but the width may be larger, since the lossless and
        // level controls stand to the right of these.
        EXPECT_GE(mDialog->GetClientSize().GetWidth(),
                  mDialog->ConvertDialogToPixels(wxSize(227, 156)).GetWidth());
        for (const Control& control : controls) {
          SCOPED_TRACE(control.mText);
          wxWindow* window = mDialog->FindWindow(control.mId);
          EXPECT_EQ(LabelOf(window), control.mText);
          EXPECT_EQ(window->GetPosition(),
                    mDialog->ConvertDialogToPixels(wxPoint(control.mX, control.mY)));
          // At its size, or larger where its text needs it.
          const wxSize size = window->GetSize();
          const wxSize planned =
              mDialog->ConvertDialogToPixels(wxSize(control.mWidth, control.mHeight));
          EXPECT_GE(size.x, planned.x);
          EXPECT_GE(size.y, planned.y);
          // A control smaller than its best size would cut off its text.
          EXPECT_GE(size.x, window->GetBestSize().x);
          EXPECT_GE(size.y, window->GetBestSize().y);
          EXPECT_TRUE(wxRect(mDialog->GetClientSize()).Contains(window->GetRect()));
        }
        EXPECT_EQ(mDialog->GetDefaultItem(), mDialog->FindWindow(kIdOK));
        EXPECT_TRUE(Check(kIdPrefBackup)->GetValue());
        EXPECT_FALSE(Check(kIdPrefOverwriteBackup)->GetValue());
        EXPECT_TRUE(Check(kIdPrefOverwriteBackup)->IsEnabled());
        EXPECT_TRUE(Check(kIdPrefLog)->GetValue());
        EXPECT_TRUE(Radio(kIdPrefLogAll)->GetValue());
        EXPECT_TRUE(Radio(kIdPrefLogAll)->IsEnabled());
        EXPECT_FALSE(Radio(kIdPrefLogResults)->GetValue());
        EXPECT_TRUE(Radio(kIdPrefLogResults)->IsEnabled());
        EXPECT_FALSE(Check(kIdPrefAllowCrop)->GetValue());
        return true;
      },
      Click(kIdPrefAllowCrop),
      UntilTicked(kIdPrefAllowCrop, true),
      Click(kIdCancel),
  });
  EXPECT_FALSE(result);
  // Cropping was ticked before Cancel, so a dialog that stored changes at once would give 1 here
  // instead of 99.
  for (const MizerSetting& setting :
       {kPrefBackup, kPrefOverwriteBackup, kPrefLog, kPrefLogAll, kPrefAllowCrop}) {
    EXPECT_EQ(StoredValue(setting, 99), 99u) << setting.mName;
  }
}

TEST_F(PrefsDialogTest, GreyedControlsKeepTheirStateAndOKWritesAllFive) {
  // All three differ from the defaults shown at a first start, so the dialog must have read the
  // store to show them.
  StoreValue(kPrefOverwriteBackup, 1);
  StoreValue(kPrefLogAll, 0);
  StoreValue(kPrefAllowCrop, 5);
  const bool result = Edit({
      [&] {
        EXPECT_TRUE(Radio(kIdPrefLogResults)->GetValue());
        EXPECT_TRUE(Check(kIdPrefAllowCrop)->GetValue()) << "any value but 0 is ticked";
        return true;
      },
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, false),
      [&] {
        // With logging off both choices are greyed, yet the selected one stays selected and is
        // written by OK.
        EXPECT_FALSE(Radio(kIdPrefLogAll)->IsEnabled());
        EXPECT_FALSE(Radio(kIdPrefLogResults)->IsEnabled());
        EXPECT_TRUE(Radio(kIdPrefLogResults)->GetValue());
        return true;
      },
      Click(kIdPrefBackup),
      UntilTicked(kIdPrefBackup, false),
      [&] {
        EXPECT_FALSE(Check(kIdPrefOverwriteBackup)->IsEnabled());
        EXPECT_TRUE(Check(kIdPrefOverwriteBackup)->GetValue());
        return true;
      },
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, true),
      [&] {
        EXPECT_TRUE(Radio(kIdPrefLogAll)->IsEnabled());
        EXPECT_TRUE(Radio(kIdPrefLogResults)->IsEnabled());
        EXPECT_TRUE(Radio(kIdPrefLogResults)->GetValue()) << "the previous selection comes back";
        return true;
      },
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, false),
      Click(kIdOK),
  });
  EXPECT_TRUE(result);
  // Logging went off, on and off again, so 0 is stored.
  EXPECT_EQ(StoredValue(kPrefLog, 99), 0u);
  EXPECT_EQ(StoredValue(kPrefBackup, 99), 0u);
  // The box was greyed when OK was clicked, but its tick is still written as 1.
  EXPECT_EQ(StoredValue(kPrefOverwriteBackup, 99), 1u);
  EXPECT_EQ(StoredValue(kPrefLogAll, 99), 0u);
  // The stored 5 was shown as a tick, and a tick is written back as 1.
  EXPECT_EQ(StoredValue(kPrefAllowCrop, 99), 1u);
}

TEST_F(PrefsDialogTest, OKWritesTheValuesInTheirOrder) {
  EXPECT_TRUE(Edit({[&] {
    wxUIActionSimulator keys;
    keys.MouseMove(mDialog->GetScreenRect().GetPosition() + wxPoint(4, 4));
    // OK is the default button, so Return presses it without a click.
    keys.Char(WXK_RETURN);
    return true;
  }}));
  // Nothing was changed in the dialog, yet all five settings are written. Comparing the whole text
  // also fixes their order, which single reads could not show.
  EXPECT_EQ(ReadFileText(mRoot / "config/Tanager/Trimwise/1.x/preferences"),
            "LOG=1\nBACKUP=1\nOBACK=0\nALLOWCROP=0\nLOGALL=1\n");
}

// A setting that the machine-wide file decides cannot be changed here: its
// control is greyed, the words beside it say so, and OK leaves it as the
// machine-wide file has it; the other settings are written as ever.
TEST_F(PrefsDialogTest, ASettingDecidedMachineWideIsGreyedAndSaysSo) {
  // The file has to be there before Edit opens the dialog, which shows its values from the start.
  std::filesystem::create_directories(mRoot / "system/Tanager/Trimwise/1.x");
  std::ofstream(mRoot / "system/Tanager/Trimwise/1.x/preferences") << "BACKUP=0\nLOGALL=0\n";
  // Collects the notes among the dialog's direct children by their words; it is called inside a
  // step, while mDialog is valid.
  const auto notes = [this] {
    std::vector<wxWindow*> found;
    for (wxWindow* child : mDialog->GetChildren()) {
      if (LabelOf(child) == "(set for all users of this computer)") found.push_back(child);
    }
    return found;
  };
  const bool result = Edit({
      [&] {
        EXPECT_FALSE(Check(kIdPrefBackup)->GetValue());
        EXPECT_FALSE(Check(kIdPrefBackup)->IsEnabled());
        EXPECT_FALSE(
            Check(kIdPrefOverwriteBackup)->IsEnabled());  // no backups: nothing to overwrite
        EXPECT_FALSE(Radio(kIdPrefLogAll)->IsEnabled());
        EXPECT_FALSE(Radio(kIdPrefLogResults)->IsEnabled());
        EXPECT_TRUE(Radio(kIdPrefLogResults)->GetValue());
        EXPECT_TRUE(Check(kIdPrefLog)->IsEnabled());
        EXPECT_TRUE(Check(kIdPrefAllowCrop)->IsEnabled());
        // One note beside each greyed setting's control, inside the dialog.
        const std::vector<wxWindow*> found = notes();
        // Two settings are decided but three notes are expected: one for the backup box and one
        // for each of the two log choices.
        EXPECT_EQ(found.size(), 3u);
        const int greyed[] = {kIdPrefBackup, kIdPrefLogAll, kIdPrefLogResults};
        for (wxWindow* note : found) {
          EXPECT_TRUE(wxRect(mDialog->GetClientSize()).Contains(note->GetRect()));
          // A note belongs to a control when their tops are level and the note begins right of the
          // control's right edge.
          EXPECT_TRUE(std::any_of(std::begin(greyed), std::end(greyed), [&](int inId) {
            const wxRect control = mDialog->FindWindow(inId)->GetRect();
            return note->GetPosition().y == control.GetTop() &&
                   note->GetPosition().x > control.GetRight();
          }));
        }
        return true;
      },
      // Logging off and on again leaves the decided choice greyed.
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, false),
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, true),
      [&] {
        EXPECT_FALSE(Radio(kIdPrefLogAll)->IsEnabled());
        EXPECT_FALSE(Radio(kIdPrefLogResults)->IsEnabled());
        return true;
      },
      Click(kIdPrefAllowCrop),
      UntilTicked(kIdPrefAllowCrop, true),
      Click(kIdOK),
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(StoredValue(kPrefBackup, 99), 0u);  // as the machine-wide file says
  EXPECT_EQ(StoredValue(kPrefAllowCrop, 99), 1u);
}

TEST_F(PrefsDialogTest, EscapeCancelsAfterChanges) {
  // Stored as 0 so that the click is a real change, from unticked to ticked, for Escape to
  // discard.
  StoreValue(kPrefBackup, 0);
  const bool result = Edit({
      Click(kIdPrefBackup),
      UntilTicked(kIdPrefBackup, true),
      Click(kIdPrefLog),
      UntilTicked(kIdPrefLog, false),
      [&] {
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
        return true;
      },
  });
  EXPECT_FALSE(result);
  // Two ways to see that nothing was written: the stored 0 is still there, and the log setting,
  // never stored, gives the fallback.
  EXPECT_EQ(StoredValue(kPrefBackup, 99), 0u);
  EXPECT_EQ(StoredValue(kPrefLog, 99), 99u);
}

// Lossless and the lossy level sit beside the design's controls: the level
// shows the stored one, is greyed while lossless is ticked and keeps its
// choice, and both are written after OK.
TEST_F(PrefsDialogTest, LosslessGreysTheLevelAndOKWritesBoth) {
  StoreValue(kPrefQuality, 0);
  const bool result = Edit({
      [&] {
        EXPECT_FALSE(Check(kIdPrefLossless)->GetValue());
        EXPECT_TRUE(Radio(kIdPrefLow)->GetValue()) << "low, as stored";
        EXPECT_TRUE(Radio(kIdPrefHigh)->IsEnabled());
        for (const int id : {kIdPrefLossless, kIdPrefHigh, kIdPrefNormal, kIdPrefLow}) {
          const wxWindow* control = mDialog->FindWindow(id);
          EXPECT_TRUE(wxRect(mDialog->GetClientSize()).Contains(control->GetRect())) << id;
          // Right of every design control, which keep their places.
          EXPECT_GE(control->GetRect().GetLeft(),
                    mDialog->FindWindow(kIdPrefBackup)->GetRect().GetRight())
              << id;
        }
        return true;
      },
      Click(kIdPrefHigh),
      [&] { return Radio(kIdPrefHigh)->GetValue(); },
      Click(kIdPrefLossless),
      UntilTicked(kIdPrefLossless, true),
      [&] {
        // High was clicked before Lossless, since the level can no longer be changed once it is
        // greyed.
        for (const int id : {kIdPrefHigh, kIdPrefNormal, kIdPrefLow})
          EXPECT_FALSE(Radio(id)->IsEnabled()) << id;
        EXPECT_TRUE(Radio(kIdPrefHigh)->GetValue());
        return true;
      },
      Click(kIdOK),
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(StoredValue(kPrefLossless, 99), 1u);
  // The level went from the stored 0 (low) to 2 (high), and is written although it was greyed at
  // the time of OK.
  EXPECT_EQ(StoredValue(kPrefQuality, 99), 2u);
}

}  // namespace
}  // namespace kapptest
