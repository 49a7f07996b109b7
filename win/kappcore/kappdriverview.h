// What the batch driver's events show in the desktop program, in both
// shells alike: the progress display's texts and buttons, the Operation
// menu, the pause message and the message at the end of a run. A shell gives
// it its widgets; the words and the order of their changes are here.
#pragma once

#include "mizerui.h"

// What this file's saved bytes say for a file that Trimwise wrote already.
inline constexpr char kKAppAlreadyOptimisedText[] = "already optimised";

class KAppDriverView : public MizerUI {
 public:
  // The shell's widgets. Whether the progress display exists; without it no
  // text is set and no button enabled.
  virtual bool HasProgress() const = 0;
  // Enables or greys a button of the progress display.
  virtual void EnableButton(int inId, bool inEnable) = 0;
  // Enables or greys an item of the main menu.
  virtual void EnableMenuItem(int inId, bool inEnable) = 0;
  // Sets a text of the progress display.
  virtual void SetText(int inId, const char* inText) = 0;
  // Sets the main window's status line.
  virtual void SetStatus(const char* inText) = 0;

  void TotalsLoaded(const MizerTotals& inTotals) override;
  void RunStarted() override;
  void FileStarted(const char* inPath, const MizerTotals& inTotals) override;
  void FileMeasured(uint32_t inSize) override;
  void FileSaved(const MizerTotals& inTotals) override;
  void FileDone(const MizerFileResult& inResult) override;
  void Paused() override;
  void RunEnded(const MizerRunEnd& inEnd) override;

 protected:
  // Pause and Cancel, on the display and in the menu.
  void EnableRunControls(bool inEnable);

 private:
  // This file's saved bytes and percentage.
  void ShowThisFile(const MizerTotals& inTotals);
  // The texts of the progress display, when it exists.
  void Show(int inId, const std::string& inText);
};
