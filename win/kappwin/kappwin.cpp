#include "kappwin.h"

#include <commctrl.h>
#include <objbase.h>
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <algorithm>
#include <memory>
#include <optional>

#include "kappcommand.h"
#include "kappcommandfolder.h"
#include "kappcommands.h"
#include "kappguarded.h"
#include "kappqueue.h"
#include "kappstart.h"
#include "kappusage.h"
#include "kappwincommands.h"
#include "kappwindrop.h"
#include "kappwininstance.h"
#include "kappwinokdialog.h"
#include "kappwinprogress.h"
#include "kappwinres.h"
#include "kappwords.h"
#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "pfwide.h"

namespace {

KApp* sTheApp = nullptr;

// The main window: a fixed-size frame with a minimise box and no maximise
// box.
constexpr DWORD kMainStyle = WS_CLIPCHILDREN | WS_DLGFRAME | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kAppStyle = WS_CHILD | WS_CLIPCHILDREN;

// Sizes inChild to the client area of inParent above its status bar, which
// keeps itself at the bottom when told of the new size.
void ResizeToClientArea(HWND inChild, HWND inParent, HWND inStatusBar) {
  SendMessageW(inStatusBar, WM_SIZE, 0, 0);
  RECT client, status;
  GetClientRect(inParent, &client);
  GetWindowRect(inStatusBar, &status);
  const LONG height = std::max(0L, client.bottom - (status.bottom - status.top));
  SetWindowPos(inChild, nullptr, 0, 0, client.right, height, SWP_NOMOVE | SWP_NOZORDER);
}

int WidthOf(const RECT& inRect) { return inRect.right - inRect.left; }
int HeightOf(const RECT& inRect) { return inRect.bottom - inRect.top; }

}  // namespace

int KApp::RunProgram(HINSTANCE inInstance, const char* inProgramPath,
                     const std::vector<std::string>& inWords, MizerEngine inEngine) {
  if (KAppAsksForHelp(inWords)) {
    MessageBoxW(nullptr, PfWide(KAppUsageText()).c_str(), PfWide(kMainWindowTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  KAppWinInstance instance;
  if (instance.HandOver(inWords)) return 0;
  std::unique_ptr<KApp> app;
  std::unique_ptr<MizerBrain> brain;
  if (!KAppStart([&] { return LmNew<KApp>(inInstance, inProgramPath); }, std::move(inEngine), app,
                 brain)) {
    instance.EndTurn();
    MessageBoxW(nullptr, PfWide(kFatalText).c_str(), PfWide(kFatalCaption).c_str(), MB_OK);
    return 1;
  }
  // Words handed over from now on come after this program's own.
  app->QueueCommandLine(inWords);
  instance.EndTurn();
  // Processing starts with the first tick; the driver ends the loop. Ctrl+O
  // is translated here only, for the application window.
  const HACCEL accelerators = LoadAcceleratorsW(inInstance, MAKEINTRESOURCEW(kIdAccelerators));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorW(app->GetAppWindow(), accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  brain.reset();
  app.reset();
  return 0;
}

KApp::KApp(HINSTANCE inInstance, const char* inProgramPath)
    : mStore(kPrefProduct, kPrefVersion),
      mInstance(inInstance),
      mCommandFolder(KAppCommandFolder(inProgramPath)),
      mMenu(nullptr),
      mMainWindow(nullptr),
      mAppWindow(nullptr),
      mStatusBar(nullptr),
      mActive(true),
      mClosing(false),
      mTimerState(0),
      mUI(*this) {
  // The folder chooser and the shell's opening of the log need COM; the
  // buttons, check boxes and the status bar are the system's common controls.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  sTheApp = this;
  // What has been made so far goes when a step fails.
  auto fail = [this](int inCode) {
    if (mMainWindow != nullptr) DestroyWindow(mMainWindow);
    if (mMenu != nullptr && mMainWindow == nullptr) DestroyMenu(mMenu);
    sTheApp = nullptr;
    CoUninitialize();
    LmThrow(inCode);
  };
  mMenu = LoadMenuW(mInstance, MAKEINTRESOURCEW(kIdMainMenu));
  if (mMenu == nullptr) fail(km_MemoryErr);
  RegisterClasses();
  mMainWindow =
      CreateWindowExW(WS_EX_OVERLAPPEDWINDOW, kMainWindowClass, PfWide(kMainWindowTitle).c_str(),
                      kMainStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      nullptr, mMenu, mInstance, nullptr);
  if (mMainWindow == nullptr) fail(km_MemoryErr);
  mAppWindow = CreateWindowExW(0, kAppWindowClass, L"Main Window", kAppStyle, 0, 0, 80, 80,
                               mMainWindow, nullptr, mInstance, nullptr);
  if (mAppWindow == nullptr) fail(km_MemoryErr);
  // The status line tells which file of how many a run is at, and the run's
  // result.
  mStatusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                               mMainWindow, nullptr, mInstance, nullptr);
  if (mStatusBar == nullptr) fail(km_MemoryErr);
  // The main window grows by the status bar, below the client area that the
  // application window's creation made as large as the progress dialog.
  SendMessageW(mStatusBar, WM_SIZE, 0, 0);
  RECT frame, status;
  GetWindowRect(mMainWindow, &frame);
  GetWindowRect(mStatusBar, &status);
  SetWindowPos(mMainWindow, nullptr, 0, 0, WidthOf(frame), HeightOf(frame) + HeightOf(status),
               SWP_NOMOVE | SWP_NOZORDER);
  // Runs and the orderly end both depend on the tick.
  if (mTimerState <= 0) fail(km_GeneralErr);
  ResizeToClientArea(mAppWindow, mMainWindow, mStatusBar);
  CentreMainWindow();
  ShowWindow(mMainWindow, SW_SHOWNORMAL);
  ShowWindow(mAppWindow, SW_SHOWNORMAL);
}

KApp::~KApp() {
  // The windows, the tick and the progress dialog go with the main window.
  DestroyWindow(mMainWindow);
  sTheApp = nullptr;
  CoUninitialize();
}

KApp* KApp::Get() { return sTheApp; }

void KApp::QueueCommandLine(const std::vector<std::string>& inWords) const {
  for (const std::string& word : inWords) {
    QueueOrReport(word, [&word](MizerBrain& ioBrain) { KAppQueueWord(ioBrain, word); });
  }
}

void KApp::QueueOrReport(const std::string& inItem,
                         const std::function<void(MizerBrain&)>& inQueue) const {
  KAppWinShell shell(*this, mMainWindow);
  KAppQueueOrReport(shell, MizerBrain::Get(), inItem, inQueue);
}

void KApp::RegisterClasses() const {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = mInstance;
  windowClass.hIcon = LoadIconW(mInstance, MAKEINTRESOURCEW(kIdMainIcon));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Registering again (a second application in one process) fails harmlessly.
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kAppWindowClass;
  RegisterClassExW(&windowClass);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = kMainWindowClass;
  RegisterClassExW(&windowClass);
}

void KApp::CentreMainWindow() const {
  RECT frame;
  GetWindowRect(mMainWindow, &frame);
  const int x = GetSystemMetrics(SM_CXFULLSCREEN) / 2 - WidthOf(frame) / 2;
  const int y = GetSystemMetrics(SM_CYFULLSCREEN) / 2 - HeightOf(frame) / 2;
  SetWindowPos(mMainWindow, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

LRESULT CALLBACK KApp::WindowProcedure(HWND inWindow, UINT inMessage, WPARAM inWParam,
                                       LPARAM inLParam) {
  LRESULT result = 0;
  bool handled = false;
  if (sTheApp != nullptr) {
    KAppGuarded([&] {
      handled = sTheApp->HandleMessage(inWindow, inMessage, inWParam, inLParam, &result);
    });
  }
  return handled ? result : DefWindowProcW(inWindow, inMessage, inWParam, inLParam);
}

bool KApp::HandleMessage(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam,
                         LRESULT* outResult) {
  MizerBrain* brain = MizerBrain::Get();
  switch (inMessage) {
    case WM_CREATE: OnCreate(inWindow); break;
    case WM_SIZE:
      if (inWindow == mMainWindow && mAppWindow != nullptr && mStatusBar != nullptr) {
        ResizeToClientArea(mAppWindow, mMainWindow, mStatusBar);
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(inWParam) != WA_INACTIVE) {
        mActive = true;
      } else if (mActive) {
        // The caption stays drawn active.
        SendMessageW(inWindow, WM_NCACTIVATE, TRUE, 0);
      }
      break;
    case WM_ACTIVATEAPP:
      mActive = inWParam != FALSE;
      SendMessageW(inWindow, WM_NCACTIVATE, inWParam, 0);
      break;
    case WM_CLOSE:
      // The window stays: the program ends at the next tick that finds the
      // driver idle.
      if (brain != nullptr) brain->RequestQuit();
      mClosing = true;
      *outResult = 1;
      return true;
    case WM_COPYDATA:
      *outResult = OnHandOver(*reinterpret_cast<const COPYDATASTRUCT*>(inLParam));
      return true;
    case WM_TIMER:
      if (brain != nullptr) brain->Run();
      break;
    case WM_COMMAND: {
      KAppWinShell shell(*this, inWindow);
      KAppDoCommand(shell, brain, LOWORD(inWParam));
      break;
    }
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(inWParam);
      KAppGuarded([&] { KAppQueueDrop(*this, drop); });
      DragFinish(drop);
      break;
    }
    default: break;
  }
  return false;
}

LRESULT KApp::OnHandOver(const COPYDATASTRUCT& inData) const {
  const std::optional<std::vector<std::string>> words = KAppHandedOverWords(inData);
  if (!words || mClosing || MizerBrain::Get() == nullptr) return FALSE;
  QueueCommandLine(*words);
  return TRUE;
}

void KApp::OnCreate(HWND inWindow) {
  DragAcceptFiles(inWindow, TRUE);
  if (mTimerState == 0) {
    // The main window, created first.
    mTimerState = -1;
    return;
  }
  if (mTimerState != -1) return;
  // The application window: the tick and the progress dialog.
  mTimerState = static_cast<INT_PTR>(SetTimer(inWindow, kIdTimer, kTimerMilliseconds, nullptr));
  const HWND progress = KAppCreateProgress(mInstance, inWindow);
  if (progress == nullptr) return;
  ShowWindow(progress, SW_SHOW);
  SetWindowPos(progress, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The main window's client area becomes exactly as large as the dialog.
  RECT frame, client, dialog;
  GetWindowRect(mMainWindow, &frame);
  GetClientRect(mMainWindow, &client);
  GetWindowRect(progress, &dialog);
  SetWindowPos(mMainWindow, nullptr, 0, 0, WidthOf(frame) - client.right + WidthOf(dialog),
               HeightOf(frame) - client.bottom + HeightOf(dialog), SWP_NOMOVE | SWP_NOZORDER);
}
