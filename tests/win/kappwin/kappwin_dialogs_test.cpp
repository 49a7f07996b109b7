// The modal dialogs of resources 131 (Preferences), 132 (About) and 133
// (message), opened as the program opens them and worked with messages, and
// the fatal message when the program cannot start.
#include "kappcommands.h"
#include "kappwin_test_support.h"
#include "kappwinokdialog.h"
#include "kappwinprefsdialog.h"
#include "mizerprefs.h"
#include "pfwin32.h"

namespace kappwintest {
namespace {

// A modal dialog: centred, a modal frame, a caption and no close box, in MS
// Sans Serif; inWidth by inHeight dialog units of client area.
void ExpectModalFrame(HWND inDialog, int inWidth, int inHeight) {
  const LONG style = GetWindowLongW(inDialog, GWL_STYLE);
  // Compared with the whole mask, so that each of the four must be set; a plain test for non-zero
  // would pass with one.
  EXPECT_EQ(style & (DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION),
            DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION);
  EXPECT_EQ(style & WS_SYSMENU, 0) << "no close box";
  EXPECT_EQ(FontOf(inDialog), "MS Sans Serif");
  RECT client;
  GetClientRect(inDialog, &client);
  // The client area starts at 0, 0, so one comparison checks its size. DialogRect turns dialog
  // units into pixels, as the size on screen depends on the dialog's font.
  EXPECT_EQ(client, DialogRect(inDialog, 0, 0, inWidth, inHeight));
}

struct Control {
  int mId;
  const char* mText;
  LONG mType;  // BS_* or SS_*
  int mX, mY, mWidth, mHeight;
};

void ExpectControl(HWND inDialog, const Control& inControl) {
  SCOPED_TRACE(inControl.mText);
  const HWND window = GetDlgItem(inDialog, inControl.mId);
  // Ends this helper alone, as the calls below need a window; the caller goes on with its next
  // control.
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TextOf(window), inControl.mText);
  EXPECT_EQ(PlaceIn(window, inDialog),
            DialogRect(inDialog, inControl.mX, inControl.mY, inControl.mWidth, inControl.mHeight));
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // The class must be settled first, as the type numbers of the two classes overlap: SS_LEFT and
  // BS_PUSHBUTTON are both 0.
  if (ClassOf(window) == L"Static") {
    EXPECT_EQ(style & SS_TYPEMASK, inControl.mType);
  } else {
    EXPECT_EQ(ClassOf(window), L"Button");
    EXPECT_EQ(style & BS_TYPEMASK, inControl.mType);
  }
}

// Runs the Preferences dialog from a script. The dialog call is modal and returns only when the
// dialog has closed, so the steps must be handed over before it; they run while it waits, and the
// last of them has to close the dialog.
class PrefsDialogTest : public UserFoldersTest {
 protected:
  // Opens the dialog on the program's store as File > Preferences... does,
  // and works inSteps in it; what the dialog function returned.
  bool Edit(std::vector<std::function<bool()>> inSteps) {
    // Goes before the caller's steps, which use mDialog. It gives false until the dialog is there,
    // and a step that gives false is run again.
    inSteps.insert(inSteps.begin(), [this] {
      mDialog = FindDialog(L"Trimwise " TRIMWISE_VERSION " Preferences");
      return mDialog != nullptr;
    });
    // The second function closes the dialog without the steps' help, so that the modal call below
    // can return; it does nothing if the dialog was never found.
    Script script(std::move(inSteps), [this] {
      if (mDialog != nullptr) EndDialog(mDialog, kIdCancel);
    });
    const bool result = KAppEditPreferences(nullptr, WnPref(kPrefProduct, kPrefVersion));
    EXPECT_TRUE(script.IsDone());
    return result;
  }
  // Keeps the id by value but reads mDialog when the step runs, since the dialog does not exist
  // yet when the steps are listed.
  std::function<bool()> ClickStep(int inId) {
    return [this, inId] {
      Click(mDialog, inId);
      return true;
    };
  }

  HWND mDialog = nullptr;
};

TEST_F(PrefsDialogTest, FirstStartShowsTheDefaultsAndCancelWritesNothing) {
  const Control controls[] = {
      {kIdPrefBackup, "Make a backup before optimizing files.", BS_AUTOCHECKBOX, 15, 15, 137, 10},
      {kIdPrefOverwriteBackup, "Overwrite old backups.", BS_AUTOCHECKBOX, 31, 31, 89, 10},
      {kIdPrefLog, "Record results in log file", BS_AUTOCHECKBOX, 15, 54, 91, 10},
      {kIdPrefLogAll, "Log All Messages", BS_AUTORADIOBUTTON, 35, 70, 71, 10},
      {kIdPrefLogResults, "Only Log Optimization Results", BS_AUTORADIOBUTTON, 35, 85, 109, 10},
      {kIdPrefAllowCrop, "Allow cropping of transparent areas in single image GIF's.",
       BS_AUTOCHECKBOX, 15, 102, 195, 10},
      {kIdOK, "OK", BS_DEFPUSHBUTTON, 105, 130, 48, 15},
      {kIdCancel, "Cancel", BS_PUSHBUTTON, 165, 130, 50, 14},
      // Beside them, in the space at their right: the quality.
      {kIdPrefLossless, "Lossless", BS_AUTOCHECKBOX, 160, 15, 55, 10},
      {kIdPrefLevelLabel, "Lossy level:", SS_LEFT, 160, 31, 55, 8},
      {kIdPrefHigh, "High", BS_AUTORADIOBUTTON, 165, 43, 45, 10},
      {kIdPrefNormal, "Normal", BS_AUTORADIOBUTTON, 165, 56, 45, 10},
      {kIdPrefLow, "Low", BS_AUTORADIOBUTTON, 165, 69, 45, 10},
  };
  const bool result = Edit({
      [&] {
        ExpectModalFrame(mDialog, 227, 156);
        // With the count equal to the table's, here 13, a control that the table lacks would show
        // as well.
        EXPECT_EQ(ChildrenOf(mDialog).size(), std::size(controls));
        for (const Control& control : controls) ExpectControl(mDialog, control);
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefBackup));
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefOverwriteBackup));
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefOverwriteBackup)) << "backups are on";
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefLog));
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefLogAll));
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefLogAll));
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefLogResults));
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefLogResults));
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefAllowCrop));
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefLossless));
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefNormal)) << "the normal level";
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefHigh));
        return true;
      },
      ClickStep(kIdPrefLossless),
      [&] { return IsChecked(mDialog, kIdPrefLossless) && !IsEnabled(mDialog, kIdPrefHigh); },
      ClickStep(kIdPrefAllowCrop),
      [&] { return IsChecked(mDialog, kIdPrefAllowCrop); },
      [&] {
        // Two ticks have been changed by now, so Cancel has something to throw away.
        Press(mDialog, kIdCancel);
        return true;
      },
  });
  EXPECT_FALSE(result);
  for (const MizerSetting& setting : {kPrefBackup, kPrefOverwriteBackup, kPrefLog, kPrefLogAll,
                                      kPrefAllowCrop, kPrefLossless, kPrefQuality}) {
    // No value at all, not a stored default: showing the defaults must not write them either.
    EXPECT_EQ(StoredValue(setting), std::nullopt) << setting.mName;
  }
}

TEST_F(PrefsDialogTest, GreyedControlsKeepTheirStateAndOKWritesAllFive) {
  // Stored before the dialog opens, as it reads them then; Log and Backup are left at their
  // default, on.
  StoreValue(kPrefOverwriteBackup, 1);
  StoreValue(kPrefLogAll, 0);
  StoreValue(kPrefAllowCrop, 5);
  const bool result = Edit({
      [&] {
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefLogResults));
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefLogAll));
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefAllowCrop)) << "any value but 0 is ticked";
        return true;
      },
      ClickStep(kIdPrefLog),
      [&] {
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefLog));
        EXPECT_FALSE(IsEnabled(mDialog, kIdPrefLogAll));
        EXPECT_FALSE(IsEnabled(mDialog, kIdPrefLogResults));
        // Greying must not clear the selection, or the choice would be lost when the log is turned
        // on again.
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefLogResults));
        return true;
      },
      ClickStep(kIdPrefBackup),
      [&] {
        EXPECT_FALSE(IsEnabled(mDialog, kIdPrefOverwriteBackup));
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefOverwriteBackup));
        return true;
      },
      ClickStep(kIdPrefLog),
      [&] {
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefLogAll));
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefLogResults));
        EXPECT_TRUE(IsChecked(mDialog, kIdPrefLogResults)) << "the previous selection comes back";
        return true;
      },
      ClickStep(kIdPrefLogAll),
      [&] {
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefLogResults)) << "one of the two is selected";
        return true;
      },
      ClickStep(kIdPrefLogResults),
      ClickStep(kIdPrefLog),
      [&] {
        // Log has been clicked three times from on, so it is off, and Backup once, so it is off
        // too: OK is pressed while the controls that depend on them are grey.
        Press(mDialog, kIdOK);
        return true;
      },
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(StoredValue(kPrefLog), 0u);
  EXPECT_EQ(StoredValue(kPrefBackup), 0u);
  // Written as ticked though its box was grey at OK.
  EXPECT_EQ(StoredValue(kPrefOverwriteBackup), 1u);
  EXPECT_EQ(StoredValue(kPrefLogAll), 0u);
  // The stored 5 comes back as 1: the tick is written, not the old number.
  EXPECT_EQ(StoredValue(kPrefAllowCrop), 1u);
}

TEST_F(PrefsDialogTest, EnterWritesTheDefaultsAndEscapeCancelsAfterChanges) {
  auto key = [this](WPARAM inKey) { return [this, inKey] { return PressKey(mDialog, inKey); }; };
  // Enter presses the default button, OK, and unlike Cancel that stores the values left untouched.
  EXPECT_TRUE(Edit({key(VK_RETURN)}));
  for (const MizerSetting& setting : {kPrefLog, kPrefBackup, kPrefLogAll}) {
    EXPECT_EQ(StoredValue(setting), 1u) << setting.mName;
  }
  for (const MizerSetting& setting : {kPrefOverwriteBackup, kPrefAllowCrop}) {
    EXPECT_EQ(StoredValue(setting), 0u) << setting.mName;
  }

  StoreValue(kPrefBackup, 0);
  // The dialog opens with Backup off and Log on, and the clicks turn both round; OK would have
  // stored 1 and 0, so the old 0 and 1 below prove that nothing was written.
  EXPECT_FALSE(Edit({ClickStep(kIdPrefBackup), ClickStep(kIdPrefLog), key(VK_ESCAPE)}));
  EXPECT_EQ(StoredValue(kPrefBackup), 0u);
  EXPECT_EQ(StoredValue(kPrefLog), 1u);
}

// A machine-wide value that this user may change (an administrator's run) is
// changed there, where reads look first: ticking a setting the machine-wide
// branch had off shows ticked when the dialog opens again.
TEST_F(PrefsDialogTest, AMachineWideValueIsChangedWhereItDecides) {
  HKEY key = nullptr;
  // Creates the key, or opens it if it is there. For a user who may not write to this branch the
  // test ends here.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tanager\\Trimwise\\1.x", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const BYTE off[4] = {0, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key, L"BACKUP", 0, REG_NONE, off, sizeof off), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(Edit({
      [&] {
        EXPECT_FALSE(IsChecked(mDialog, kIdPrefBackup));
        EXPECT_TRUE(IsEnabled(mDialog, kIdPrefBackup))
            << "this user may change the machine-wide value";
        return true;
      },
      ClickStep(kIdPrefBackup),
      [&] {
        Press(mDialog, kIdOK);
        return true;
      },
  }));
  // Opened again to see what a read now finds. This run ends with Cancel, so Edit gives false,
  // which is what the comparison at its end expects.
  EXPECT_TRUE(Edit({
                  [&] {
                    EXPECT_TRUE(IsChecked(mDialog, kIdPrefBackup));
                    Press(mDialog, kIdCancel);
                    return true;
                  },
              }) == false);
}

class OKDialogTest : public testing::Test {};

TEST_F(OKDialogTest, AboutBoxShowsTheReleaseAndOnlyOKClosesIt) {
  HWND about = nullptr;
  // Counts the runs of a waiting step: it gives false 19 times and true at the twentieth, which
  // leaves the dialog time to close if Escape did that.
  int ticksAfterEscape = 0;
  Script script(
      {
          [&] { return (about = FindDialog(L"About Trimwise " TRIMWISE_VERSION)) != nullptr; },
          [&] {
            ExpectModalFrame(about, 232, 151);
            std::vector<std::string> texts;
            for (HWND child : ChildrenOf(about)) texts.push_back(TextOf(child));
            for (const char* text :
                 {"Trimwise version " TRIMWISE_VERSION " for Windows", "Release - 6", "OK"}) {
              EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
            }
            EXPECT_EQ(GetWindowLongW(GetDlgItem(about, kIdOK), GWL_STYLE) & BS_TYPEMASK,
                      BS_DEFPUSHBUTTON);
            return true;
          },
          [&] { return PressKey(about, VK_ESCAPE); },
          [&] { return ++ticksAfterEscape == 20; },
          [&] {
            EXPECT_TRUE(IsWindowVisible(about)) << "Escape leaves the About box open";
            Press(about, kIdOK);
            return true;
          },
      },
      [&] { EndDialog(about, kIdOK); });
  KAppShowAbout(nullptr);
  EXPECT_TRUE(script.IsDone());
  EXPECT_FALSE(IsWindow(about));
}

TEST_F(OKDialogTest, MessageDialogShowsItsCaptionAndTextAsTheyAre) {
  HWND message = nullptr;
  Script script(
      {
          [&] { return (message = FindDialog(L"Out of Availible Memory")) != nullptr; },
          [&] {
            ExpectModalFrame(message, 217, 101);
            ExpectControl(message, {kIdMessageText, "C:\\pictures\\cats & dogs.gif", SS_LEFT, 16,
                                    12, 185, 53});
            // The text read back holds the & either way; it is this style that makes the control
            // draw it, not take it as the mark of an underlined letter.
            EXPECT_EQ(GetWindowLongW(GetDlgItem(message, kIdMessageText), GWL_STYLE) & SS_NOPREFIX,
                      SS_NOPREFIX);
            ExpectControl(message, {kIdOK, "OK", BS_DEFPUSHBUTTON, 83, 77, 50, 14});
            Press(message, kIdCancel);  // what Escape gives: ignored
            return true;
          },
          [&] {
            // Looked at in a later step than the Cancel, so that a dialog which did obey it would
            // be gone by now.
            EXPECT_TRUE(IsWindowVisible(message));
            Press(message, kIdOK);
            return true;
          },
      },
      [&] { EndDialog(message, kIdOK); });
  KAppShowMessage(nullptr, "Out of Availible Memory", "C:\\pictures\\cats & dogs.gif");
  EXPECT_TRUE(script.IsDone());
}

TEST(FatalStartTest, WithoutItsResourcesTheProgramSaysSoAndEndsWithOne) {
  // A module without the program's menu: the application cannot be made.
  const HINSTANCE elsewhere = GetModuleHandleW(L"kernel32.dll");
  std::string text;
  Script script({[&] {
                  const HWND box = FindDialog(L"Fatal Error");
                  if (box == nullptr) return false;
                  // Read before the button is pressed, as the text goes with the box.
                  text = ItemText(box, 0xFFFF);  // a message box's text
                  Press(box, IDOK);
                  return true;
                }},
                [] {});
  // The message box is modal too, so the script must stand before this call, which gives its 1
  // only after the box is closed.
  EXPECT_EQ(KApp::RunProgram(elsewhere, "C:\\Trimwise\\trimwise.exe", {}, OptimizeGIF), 1);
  EXPECT_TRUE(script.IsDone());
  EXPECT_EQ(text, "Unable To Initialize Trimwise");
  // The failed start must leave neither an application nor a driver to be found.
  EXPECT_EQ(KApp::Get(), nullptr);
  EXPECT_EQ(MizerBrain::Get(), nullptr);
}

}  // namespace
}  // namespace kappwintest
