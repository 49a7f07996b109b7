// The batch driver's view of the desktop program on Windows: the thread's
// message queue, the progress dialog and the main menu.
#pragma once

#include "kappdriverview.h"

class KApp;

class KAppWinUI : public KAppDriverView {
 public:
  explicit KAppWinUI(const KApp& inApp);

  // Takes every pending message of the thread, translates and dispatches it;
  // no accelerator is translated, so Ctrl+O does nothing during a run.
  void PumpEvents() override;
  void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) override;
  bool HasProgress() const override;
  void EnableButton(int inId, bool inEnable) override;
  void EnableMenuItem(int inId, bool inEnable) override;
  void SetText(int inId, const char* inText) override;
  void SetStatus(const char* inText) override;
  void EndEventLoop() override;

 private:
  const KApp& mApp;
};
