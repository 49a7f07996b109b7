// The main window as it comes up: its two window classes, the progress dialog
// inside it, the menu and the accelerator, and the program's resources.
#include "kappcommands.h"
#include "kappwin_test_support.h"
#include "kappwinprogress.h"
#include "kappwinres.h"
#include "mizerprefs.h"
#include "pfwin32.h"
#include "win32_version.h"

namespace kappwintest {
namespace {

// Adds nothing to AppTest but a suite name of its own. Each test calls Start() itself, so that it
// can store values first and have the program come up with them; mApp and the progress dialog are
// used after that call.
class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, IsAFixedSizeFrameAroundTheProgressDialogInTheMiddleOfTheScreen) {
  Start();
  const HWND main = mApp->GetMainWindow();
  const HWND app = mApp->GetAppWindow();
  const HWND progress = KAppProgressDialog();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(ClassOf(main), L"MAINCONTAINERWINDOW");
  EXPECT_EQ(TextOf(main), "Trimwise " TRIMWISE_VERSION);
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  // The bits are tested one at a time so that a failure names the missing one in hex.
  for (LONG bit : {WS_CLIPCHILDREN, WS_DLGFRAME, WS_SYSMENU, WS_MINIMIZEBOX}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD), 0)
      << "fixed size, no maximise box";
  // WS_EX_OVERLAPPEDWINDOW combines two edge styles. Comparing the masked value with the whole
  // mask demands both, where a test for nonzero would pass with either of them.
  EXPECT_EQ(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_OVERLAPPEDWINDOW, WS_EX_OVERLAPPEDWINDOW);
  EXPECT_EQ(::GetMenu(main), mApp->GetMenu());

  EXPECT_EQ(ClassOf(app), L"MAINAPPWINDOW");
  EXPECT_EQ(TextOf(app), "Main Window");
  EXPECT_EQ(GetParent(app), main);
  EXPECT_EQ(GetWindowLongW(app, GWL_STYLE) & (WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE),
            WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE);
  // Both classes: redrawn whole on resizing, the program's icon, the arrow,
  // white behind the application window and grey behind the main window.
  const struct {
    HWND mWindow;
    int mBrush;
  } classes[] = {{app, WHITE_BRUSH}, {main, GRAY_BRUSH}};
  for (const auto& c : classes) {
    SCOPED_TRACE(PfNarrow(ClassOf(c.mWindow)));
    EXPECT_EQ(GetClassLongPtrW(c.mWindow, GCL_STYLE), ULONG_PTR(CS_HREDRAW | CS_VREDRAW));
    // Stock objects are shared by the system, so asking for the same brush again gives the same
    // handle and the handles can be compared directly.
    EXPECT_EQ(GetClassLongPtrW(c.mWindow, GCLP_HBRBACKGROUND),
              reinterpret_cast<ULONG_PTR>(GetStockObject(c.mBrush)));
    // LoadIconW returns the existing handle for a resource that has been loaded before, which
    // makes this comparison by handle possible. LoadImageW without LR_SHARED would give a new
    // handle each time and the check would fail.
    EXPECT_EQ(GetClassLongPtrW(c.mWindow, GCLP_HICON),
              reinterpret_cast<ULONG_PTR>(
                  LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIdMainIcon))));
    EXPECT_EQ(GetClassLongPtrW(c.mWindow, GCLP_HCURSOR),
              reinterpret_cast<ULONG_PTR>(LoadCursorW(nullptr, IDC_ARROW)));
    // No menu comes from the class; the main window's menu is compared with the program's own
    // handle further up.
    EXPECT_EQ(GetClassLongPtrW(c.mWindow, GCLP_MENUNAME), 0u);
  }

  // The dialog at 0, 0 of the application window, which fills the main
  // window's client area above the status bar, which is exactly as large as
  // the dialog; the status bar spans the bottom of the client area.
  RECT client;
  // A client rectangle starts at 0, 0, so right and bottom are also its width and height.
  GetClientRect(main, &client);
  const HWND status = KApp::Get()->GetStatusBar();
  const RECT statusPlace = PlaceIn(status, main);
  EXPECT_EQ(GetParent(status), main);
  EXPECT_EQ(statusPlace.left, 0);
  EXPECT_EQ(statusPlace.right, client.right);
  EXPECT_EQ(statusPlace.bottom, client.bottom);
  EXPECT_GT(statusPlace.bottom, statusPlace.top);
  // The expected place of the application window is the client area cut off where the status bar
  // begins.
  RECT above = client;
  above.bottom = statusPlace.top;
  EXPECT_EQ(GetParent(progress), app);
  EXPECT_EQ(PlaceIn(app, main), above);
  // This check and the next tie three sizes together: the dialog at 216 by 151 must be exactly the
  // client area above the status bar. Whoever changes the dialog's size has to change the main
  // window's size and these numbers with it.
  EXPECT_EQ(PlaceIn(progress, app), DialogRect(progress, 0, 0, 216, 151));
  EXPECT_EQ(PlaceIn(progress, app), above);

  RECT frame;
  GetWindowRect(main, &frame);
  // Screen and window are halved separately, and each division drops its remainder. With a width
  // of 1920 and a window of 801 this gives 960 - 400 = 560, while halving the difference would
  // give 559, so the program must round in the same way.
  EXPECT_EQ(frame.left, GetSystemMetrics(SM_CXFULLSCREEN) / 2 - (frame.right - frame.left) / 2);
  EXPECT_EQ(frame.top, GetSystemMetrics(SM_CYFULLSCREEN) / 2 - (frame.bottom - frame.top) / 2);
}

TEST_F(MainWindowTest, ProgressDialogHoldsEveryControlAtItsPlace) {
  // Selects which window class and style bits the switch below expects of a control.
  enum Kind { kGroup, kLeft, kRight, kButton };
  struct Control {
    Kind mKind;
    int mId;  // -1: a fixed label, found by its text
    // The text expected in the window before any run; for a fixed label it is the search key as
    // well.
    const char* mText;
    int mX, mY, mWidth, mHeight;
  };
  const Control controls[] = {
      {kGroup, -1, "Current File", 18, 20, 175, 35},
      {kLeft, -1, "Name:", 26, 32, 22, 8},
      {kLeft, kIdFileName, "", 59, 33, 129, 8},
      {kLeft, -1, "Size:", 26, 42, 16, 8},
      {kLeft, kIdFileSize, "", 59, 42, 129, 8},
      {kGroup, -1, "Totals", 18, 62, 175, 55},
      {kLeft, -1, "This File:", 35, 72, 29, 8},
      {kLeft, kIdFileSaved, "", 73, 72, 80, 8},
      {kRight, kIdFilePercent, "", 158, 72, 30, 8},
      {kLeft, -1, "This Batch:", 28, 82, 37, 8},
      {kLeft, kIdBatchSaved, "0 bytes saved", 68, 82, 85, 8},
      {kRight, kIdBatchPercent, "0.0%", 158, 82, 30, 8},
      {kLeft, -1, "To Date:", 36, 92, 29, 8},
      {kLeft, kIdDateSaved, "0 bytes saved", 68, 92, 90, 8},
      {kRight, kIdDatePercent, "", 158, 92, 30, 8},
      {kLeft, kIdFilesToDate, "0 Files processed to date.", 23, 104, 150, 8},
      {kButton, kIdPauseButton, "Pause", 90, 127, 50, 14},
      {kButton, kIdCancelButton, "Cancel", 150, 127, 50, 14},
  };
  Start();
  const HWND progress = KAppProgressDialog();
  ASSERT_NE(progress, nullptr);
  // A child without caption or frame, in MS Sans Serif.
  const LONG style = GetWindowLongW(progress, GWL_STYLE);
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_3DLOOK),
            WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_3DLOOK);
  EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME), 0);
  EXPECT_EQ(FontOf(progress), "MS Sans Serif");

  const std::vector<HWND> children = ChildrenOf(progress);
  // Every row below must find a window, and this count adds that the dialog holds no control which
  // is missing from the table. A control added to the dialog therefore needs a row here.
  EXPECT_EQ(children.size(), std::size(controls));
  for (const Control& control : controls) {
    // Both text and id are traced, because several rows have an empty text and the fixed labels
    // share the id -1.
    SCOPED_TRACE(control.mText);
    SCOPED_TRACE(control.mId);
    HWND window = nullptr;
    for (HWND child : children) {
      // A dialog template keeps ids in 16 bits: -1 is 0xFFFF.
      if (WORD(GetDlgCtrlID(child)) != WORD(control.mId)) continue;
      // An id of its own settles the match. The labels with -1 all pass the test above, so for
      // them the text must agree too.
      if (control.mId != -1 || TextOf(child) == control.mText) window = child;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextOf(window), control.mText);
    EXPECT_EQ(PlaceIn(window, progress),
              DialogRect(progress, control.mX, control.mY, control.mWidth, control.mHeight));
    const LONG controlStyle = GetWindowLongW(window, GWL_STYLE);
    switch (control.mKind) {
      case kGroup:
        EXPECT_EQ(ClassOf(window), L"Button");
        EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_GROUPBOX);
        break;
      case kLeft:
      case kRight:
        EXPECT_EQ(ClassOf(window), L"Static");
        // The masked type is compared for equality because SS_LEFT is 0 and could not be found by
        // testing a bit; BS_PUSHBUTTON below is 0 as well.
        EXPECT_EQ(controlStyle & SS_TYPEMASK, control.mKind == kLeft ? SS_LEFT : SS_RIGHT);
        break;
      case kButton:
        EXPECT_EQ(ClassOf(window), L"Button");
        EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_FALSE(IsWindowEnabled(window)) << "greyed between runs";
        break;
    }
  }
  // A path is shown as it is: "&" is no mnemonic.
  EXPECT_EQ(GetWindowLongW(GetDlgItem(progress, kIdFileName), GWL_STYLE) & SS_NOPREFIX,
            SS_NOPREFIX);
}

TEST_F(MainWindowTest, ProgressDialogStartsWithTheStoredTotals) {
  // Both totals must be stored before Start(), since the texts checked here are those the dialog
  // comes up with.
  StoreValue(kPrefBytesSaved, 123456);
  StoreValue(kPrefFilesProcessed, 78);
  Start();
  const HWND progress = KAppProgressDialog();
  EXPECT_EQ(ItemText(progress, kIdFilesToDate), "78 Files processed to date.");
  EXPECT_EQ(ItemText(progress, kIdDateSaved), "123456 bytes saved");
  EXPECT_EQ(ItemText(progress, kIdBatchSaved), "0 bytes saved");
  EXPECT_EQ(ItemText(progress, kIdBatchPercent), "0.0%");
  // These have nothing to show before the first file. The to-date percentage is among them,
  // although the batch percentage already starts at 0.0%.
  for (int id : {kIdFileName, kIdFileSize, kIdFileSaved, kIdFilePercent, kIdDatePercent})
    EXPECT_EQ(ItemText(progress, id), "") << id;
}

TEST_F(MainWindowTest, MenuHasItsItemsWithPauseAndCancelGreyedAndCtrlOGivesOpenFiles) {
  struct Item {
    // Both count from zero, and separators take a position too: Exit is at 8 although it is the
    // sixth command of its popup.
    int mPopup, mPosition;
    int mCommand;        // 0: a separator
    const char* mLabel;  // with its mnemonic and accelerator
    bool mGreyed;
  };
  const Item items[] = {
      {0, 0, kIdMenuOpenFiles, "&Open File(s)...\tCtrl+O", false},
      {0, 1, kIdMenuOpenFolder, "Open Folder...", false},
      {0, 2, 0, "", false},
      {0, 3, kIdMenuOpenLog, "Open Log File...", false},
      {0, 4, kIdMenuClearLog, "Clear Log File", false},
      {0, 5, 0, "", false},
      {0, 6, kIdMenuPreferences, "Preferences...", false},
      {0, 7, 0, "", false},
      {0, 8, kIdMenuExit, "E&xit", false},
      {1, 0, kIdMenuPause, "&Pause", true},
      {1, 1, kIdMenuCancel, "&Cancel", true},
      {2, 0, kIdMenuAbout, "&Trimwise " TRIMWISE_VERSION "...", false},
  };
  const char* const popups[] = {"&File", "&Operation", "&About"};
  const int counts[] = {9, 2, 1};
  Start();
  const HMENU menu = mApp->GetMenu();
  // The loops below address the popups by position, so the test stops here if their number is
  // wrong.
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  for (int popup = 0; popup < 3; ++popup) {
    wchar_t label[64] = L"";
    // The top-level entries open popups and are looked up by position rather than by a command id.
    GetMenuStringW(menu, popup, label, 64, MF_BYPOSITION);
    EXPECT_EQ(PfNarrow(label), popups[popup]);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, popup)), counts[popup]) << popups[popup];
  }
  for (const Item& expected : items) {
    SCOPED_TRACE(expected.mLabel);
    const HMENU popup = GetSubMenu(menu, expected.mPopup);
    const UINT state = GetMenuState(popup, expected.mPosition, MF_BYPOSITION);
    // A separator has neither a command nor a label to compare, so the remaining checks are passed
    // over.
    if (expected.mCommand == 0) {
      EXPECT_TRUE(state & MF_SEPARATOR);
      continue;
    }
    EXPECT_EQ(GetMenuItemID(popup, expected.mPosition), UINT(expected.mCommand));
    wchar_t label[64] = L"";
    GetMenuStringW(popup, expected.mPosition, label, 64, MF_BYPOSITION);
    EXPECT_EQ(PfNarrow(label), expected.mLabel);
    EXPECT_EQ((state & MF_GRAYED) != 0, expected.mGreyed);
  }
  // Accelerator table 115: Ctrl+O alone.
  const HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(115));
  ASSERT_NE(table, nullptr);
  // There is room for more entries than expected on purpose. The copy returns how many entries it
  // wrote, so with a single slot a longer table would also answer 1 and go unnoticed.
  ACCEL entries[4];
  ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 1);
  // Apart from the bit masked out, the flags must match exactly: a Shift or Alt added to the
  // shortcut would fail here.
  EXPECT_EQ(entries[0].fVirt & ~0x80, FVIRTKEY | FCONTROL);
  // With FVIRTKEY the key is a virtual-key code, which for a letter equals its capital in ASCII.
  EXPECT_EQ(entries[0].key, 'O');
  EXPECT_EQ(entries[0].cmd, kIdAccelOpenFiles);
}

// What the resource script gives the program beside its windows.
TEST(ResourcesTest, VersionIconAndManifest) {
  ExpectTrimwiseVersion(TRIMWISE_BIN_DIR "/trimwise.exe", TRIMWISE_VERSION, "trimwise.exe");

  // A null name gives the running test program, so the icon and the manifest below come from its
  // own resources, while the version above is checked on trimwise.exe.
  const HMODULE module = GetModuleHandleW(nullptr);
  // The icon in both sizes.
  for (int side : {16, 32}) {
    const HANDLE icon =
        LoadImageW(module, MAKEINTRESOURCEW(kIdMainIcon), IMAGE_ICON, side, side, 0);
    ASSERT_NE(icon, nullptr) << side;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, side);
    // GetIconInfo creates a new colour bitmap and a new mask for its caller, who must delete both.
    // The icon was loaded without LR_SHARED and has to be destroyed as well.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(static_cast<HICON>(icon));
  }

  const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // Resource data carries no terminating zero, so the length has to come from SizeofResource. The
  // locked pointer needs no release.
  const std::string xml(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                        SizeofResource(module, manifest));
  EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  // With asInvoker the program runs with the rights of whoever starts it and asks for no
  // elevation.
  EXPECT_NE(xml.find("asInvoker"), std::string::npos);
}

// trimwise.exe is a GUI program for the target's processor.
TEST(ResourcesTest, ProgramIsAGuiSubsystemProgram) {
  const std::vector<uint8_t> image = ReadFileBytes(TRIMWISE_BIN_DIR "/trimwise.exe");
  // Makes sure that the DOS header, which is 64 bytes long, lies within the bytes read before they
  // are viewed as one.
  ASSERT_GT(image.size(), 0x200u);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  // The DOS header's e_lfanew is the offset of the PE header from the start of the file. The
  // signature is checked next, before any field behind it is used.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
  ASSERT_EQ(nt->Signature, DWORD(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  // The processor of this build, as this test program has it.
  const auto* self = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  // A loaded module begins with the same headers at its base address, so this program's own
  // processor type can be read straight from memory.
  const auto* selfNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      self + reinterpret_cast<const IMAGE_DOS_HEADER*>(self)->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, selfNt->FileHeader.Machine);
}

}  // namespace
}  // namespace kappwintest
