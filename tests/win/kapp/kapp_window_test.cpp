// The main window as it comes up: its frame, the progress panel and the menu.
#include <wx/button.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "kapp.h"
#include "kapp_test_support.h"
#include "kappids.h"
#include "kappmainframe.h"
#include "kappprogress.h"
#include "mizerprefs.h"

namespace kapptest {
namespace {

// The fixture does not start the application by itself. Each test calls Start, which leaves room
// to store preferences first.
class MainWindowTest : public AppTest {
 protected:
  // Valid only after Start, since the frame belongs to the application created there.
  KAppProgress& Panel() { return *Frame().GetProgress(); }
};

TEST_F(MainWindowTest, IsAFixedSizeFrameAroundThePanelInTheMiddleOfTheScreen) {
  Start();
  EXPECT_EQ(Frame().GetTitle(), "Trimwise " TRIMWISE_VERSION);
  const long style = Frame().GetWindowStyleFlag();
  EXPECT_FALSE(style & wxRESIZE_BORDER);
  EXPECT_FALSE(style & wxMAXIMIZE_BOX);
  EXPECT_TRUE(style & wxMINIMIZE_BOX);
  EXPECT_TRUE(style & wxCLOSE_BOX);
  // Equal minimum, maximum and current sizes pin the frame, in addition to the missing resize
  // border.
  EXPECT_EQ(Frame().GetMinSize(), Frame().GetSize());
  EXPECT_EQ(Frame().GetMaxSize(), Frame().GetSize());
  EXPECT_TRUE(Frame().GetIcon().IsOk());

  // Dialog units follow the panel's font, so the expected pixels are converted, not written down.
  // With an average character of 8 by 16 pixels, 216 by 151 units become 432 by 302 pixels.
  EXPECT_EQ(Panel().GetSize(), Panel().ConvertDialogToPixels(wxSize(216, 151)));
  EXPECT_EQ(Frame().GetClientSize(), Panel().GetSize());
  EXPECT_EQ(Panel().GetPosition(), wxPoint(0, 0));

  // The client area leaves out desktop panels and taskbars, so the frame is centred in the usable
  // part of the screen.
  const wxRect screen = wxDisplay(&Frame()).GetClientArea();
  const wxRect frame = Frame().GetScreenRect();
  // Compares the left gap with the right one. One pixel of difference is allowed because spare
  // space can be odd: 1487 spare pixels split into 743 and 744.
  EXPECT_NEAR(frame.GetLeft() - screen.GetLeft(), screen.GetRight() - frame.GetRight(), 1);
  EXPECT_NEAR(frame.GetTop() - screen.GetTop(), screen.GetBottom() - frame.GetBottom(), 1);
}

TEST_F(MainWindowTest, PanelHoldsEveryControlAtItsPlace) {
  enum Kind { kGroup, kText, kButton };
  // Positions and sizes are in dialog units, relative to the panel. mAlign is compared only for
  // texts; groups and buttons leave it at 0.
  struct Control {
    Kind mKind;
    int mId;  // 0: a fixed label, found by its text
    const char* mText;
    int mX, mY, mWidth, mHeight;
    int mAlign;
  };
  // An empty text is an expectation too: the fields about the current file stay blank until there
  // is a file to show.
  const Control controls[] = {
      {kGroup, 0, "Current File", 18, 20, 175, 35, 0},
      {kText, 0, "Name:", 26, 32, 22, 8, wxALIGN_LEFT},
      {kText, kIdFileName, "", 59, 33, 129, 8, wxALIGN_LEFT},
      {kText, 0, "Size:", 26, 42, 16, 8, wxALIGN_LEFT},
      {kText, kIdFileSize, "", 59, 42, 129, 8, wxALIGN_LEFT},
      {kGroup, 0, "Totals", 18, 62, 175, 55, 0},
      {kText, 0, "This File:", 35, 72, 29, 8, wxALIGN_LEFT},
      {kText, kIdFileSaved, "", 73, 72, 80, 8, wxALIGN_LEFT},
      {kText, kIdFilePercent, "", 158, 72, 30, 8, wxALIGN_RIGHT},
      {kText, 0, "This Batch:", 28, 82, 37, 8, wxALIGN_LEFT},
      {kText, kIdBatchSaved, "0 bytes saved", 68, 82, 85, 8, wxALIGN_LEFT},
      {kText, kIdBatchPercent, "0.0%", 158, 82, 30, 8, wxALIGN_RIGHT},
      {kText, 0, "To Date:", 36, 92, 29, 8, wxALIGN_LEFT},
      {kText, kIdDateSaved, "0 bytes saved", 68, 92, 90, 8, wxALIGN_LEFT},
      {kText, kIdDatePercent, "", 158, 92, 30, 8, wxALIGN_RIGHT},
      {kText, kIdFilesToDate, "0 Files processed to date.", 23, 104, 150, 8, wxALIGN_LEFT},
      {kButton, kIdPauseButton, "Pause", 90, 127, 50, 14, 0},
      {kButton, kIdCancelButton, "Cancel", 150, 127, 50, 14, 0},
  };
  Start();
  // The loop below looks only for listed controls, so this count is what catches an extra one.
  // Group boxes are siblings of the controls drawn inside them, so all are direct children of the
  // panel.
  EXPECT_EQ(Panel().GetChildren().size(), std::size(controls));
  for (const Control& control : controls) {
    SCOPED_TRACE(control.mText);
    // Several entries have an empty text, and only the id tells them apart in a failure message.
    SCOPED_TRACE(control.mId);
    wxWindow* window = nullptr;
    if (control.mId != 0) {
      window = Panel().FindWindow(control.mId);
    } else {
      for (wxWindow* child : Panel().GetChildren()) {
        // Fixed labels are matched by their whole text, so the texts of entries with id 0 must
        // stay unique in the table.
        if (LabelOf(child) == control.mText) window = child;
      }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(LabelOf(window), control.mText);
    // Position and size are converted separately. With 8 by 16 pixel characters, Pause at (90,
    // 127) sized 50 by 14 is expected at (180, 254) sized 100 by 28.
    EXPECT_EQ(window->GetRect(),
              wxRect(Panel().ConvertDialogToPixels(wxPoint(control.mX, control.mY)),
                     Panel().ConvertDialogToPixels(wxSize(control.mWidth, control.mHeight))));
    switch (control.mKind) {
      case kGroup: EXPECT_NE(dynamic_cast<wxStaticBox*>(window), nullptr); break;
      case kText:
        // Stops the test on a wrong type, as the style bits below mean alignment only for a static
        // text.
        ASSERT_NE(dynamic_cast<wxStaticText*>(window), nullptr);
        // wxALIGN_LEFT is 0 in wxWidgets, so what this really tests is whether the wxALIGN_RIGHT
        // bit is set or clear.
        EXPECT_EQ(window->GetWindowStyleFlag() & (wxALIGN_LEFT | wxALIGN_RIGHT), control.mAlign);
        break;
      case kButton:
        ASSERT_NE(dynamic_cast<wxButton*>(window), nullptr);
        EXPECT_FALSE(window->IsEnabled()) << "greyed between runs";
        break;
    }
  }
}

TEST_F(MainWindowTest, PanelStartsWithTheStoredTotals) {
  // Stored before Start, because the panel is expected to show these totals as soon as it comes
  // up.
  StoreValue(kPrefBytesSaved, 123456);
  StoreValue(kPrefFilesProcessed, 78);
  Start();
  EXPECT_EQ(TextOf(&Panel(), kIdFilesToDate), "78 Files processed to date.");
  EXPECT_EQ(TextOf(&Panel(), kIdDateSaved), "123456 bytes saved");
  // The batch totals start from zero whatever is stored; only the running totals carry over.
  EXPECT_EQ(TextOf(&Panel(), kIdBatchSaved), "0 bytes saved");
  EXPECT_EQ(TextOf(&Panel(), kIdBatchPercent), "0.0%");
  // The percentage to date is blank here even with bytes stored, unlike the batch percentage,
  // which starts at 0.0%.
  for (int id : {kIdFileName, kIdFileSize, kIdFileSaved, kIdFilePercent, kIdDatePercent})
    EXPECT_EQ(TextOf(&Panel(), id), "") << id;
}

TEST_F(MainWindowTest, MenuHasItsItemsWithPauseAndCancelGreyed) {
  struct Item {
    const char* mMenu;
    int mCommand;
    const char* mLabel;  // with its mnemonic and accelerator
    bool mEnabled;
  };
  const Item items[] = {
      {"&File", kIdMenuOpenFiles, "&Open File(s)...\tCtrl+O", true},
      {"&File", kIdMenuOpenFolder, "Open Folder...", true},
      {"&File", kIdMenuOpenLog, "Open Log File...", true},
      {"&File", kIdMenuClearLog, "Clear Log File", true},
      {"&File", kIdMenuPreferences, "Preferences...", true},
      {"&File", kIdMenuExit, "E&xit", true},
      {"&Operation", kIdMenuPause, "&Pause", false},
      {"&Operation", kIdMenuCancel, "&Cancel", false},
      {"&About", kIdMenuAbout, "&Trimwise " TRIMWISE_VERSION "...", true},
  };
  Start();
  wxMenuBar* bar = Frame().GetMenuBar();
  // An ASSERT, because the lines below index the menus 0 to 2.
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(1), "&Operation");
  EXPECT_EQ(bar->GetMenuLabel(2), "&About");
  size_t separators = 0;
  // IsSeparator adds 0 or 1 for each item.
  for (wxMenuItem* item : bar->GetMenu(0)->GetMenuItems()) separators += item->IsSeparator();
  EXPECT_EQ(separators, 3u);
  // Separators count as items: six commands and three separators make 9.
  EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 9u);
  for (const Item& expected : items) {
    SCOPED_TRACE(expected.mLabel);
    wxMenu* menu = nullptr;
    // Searches the whole menu bar by id and also reports the menu that holds the item, which is
    // checked against the expected heading below.
    wxMenuItem* item = bar->FindItem(KAppMenuItemId(expected.mCommand), &menu);
    ASSERT_NE(item, nullptr);
    // GetItemLabel keeps the ampersand and the tab with the accelerator, so a changed shortcut
    // such as Ctrl+O fails here.
    EXPECT_EQ(item->GetItemLabel(), expected.mLabel);
    EXPECT_EQ(menu, bar->GetMenu(bar->FindMenu(expected.mMenu)));
    EXPECT_EQ(item->IsEnabled(), expected.mEnabled);
  }
}

}  // namespace
}  // namespace kapptest
