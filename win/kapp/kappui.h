// The batch driver's view of the desktop program: the main window's event
// loop, its progress panel and its menu.
#pragma once

#include "kappdriverview.h"

class KAppMainFrame;

class KAppUI : public KAppDriverView {
 public:
  explicit KAppUI(KAppMainFrame& inFrame);

  void PumpEvents() override;
  void ShowMessage(const char* inCaption, const char* inText, Icon inIcon) override;
  bool HasProgress() const override;
  void EnableButton(int inId, bool inEnable) override;
  void EnableMenuItem(int inId, bool inEnable) override;
  void SetText(int inId, const char* inText) override;
  void SetStatus(const char* inText) override;
  void EndEventLoop() override;
  void FileStarted(const char* inPath, const MizerTotals& inTotals) override;

 private:
  KAppMainFrame& mFrame;
  // A file started since the panel was last drawn: the next pump, the one
  // before the file is optimised, draws it as it stands.
  bool mFileToDraw;
  // A button changed state (a run started, paused or ended): the next pump
  // lets the toolkit draw it, which takes a frame or two.
  bool mButtonsChanged;
};
