/*
 * Turns the batch driver's events into texts and enabled states on a shell's widgets. Totals fill
 * the display first, each file then replaces its own lines as it starts, is measured and is saved,
 * and the end of a run writes the result. The figures come from the totals passed with each event;
 * this code keeps none of its own. Display texts go through one check for whether the display
 * exists, while the status line and menu items are set without it.
 */
#include "kappdriverview.h"

#include "kappcommands.h"
#include "kapprunend.h"
#include "mizertext.h"

namespace {

std::string PercentText(uint32_t inSaved, uint32_t inBase) {
  // 37 is the character code of the percent sign, passed through %c so that the format needs no
  // escaped one.
  return MizerFormat("%3.1f%c", MizerPercent(inSaved, inBase), 37);
}

std::string SavedText(uint32_t inBytes) { return MizerFormat("%u bytes saved", inBytes); }

std::string FilesText(uint32_t inFiles) {
  return MizerFormat("%u Files processed to date.", inFiles);
}

}  // namespace

void KAppDriverView::Show(int inId, const std::string& inText) {
  if (HasProgress()) SetText(inId, inText.c_str());
}

void KAppDriverView::TotalsLoaded(const MizerTotals& inTotals) {
  Show(kIdFilesToDate, FilesText(inTotals.mDateFiles));
  Show(kIdDateSaved, SavedText(inTotals.mDateSavedBytes));
  Show(kIdBatchSaved, SavedText(inTotals.mBatchSavedBytes));
  Show(kIdBatchPercent, MizerFormat("0.0%c", 37));
}

void KAppDriverView::RunStarted() { EnableRunControls(true); }

void KAppDriverView::FileStarted(const char* inPath, const MizerTotals& inTotals) {
  ShowThisFile(inTotals);
  Show(kIdFilesToDate, FilesText(inTotals.mDateFiles));
  Show(kIdFileName, ShortenPath(inPath));
  SetStatus(MizerFormat("File %u of %u", inTotals.mRunFile, inTotals.mRunFound).c_str());
}

void KAppDriverView::FileMeasured(uint32_t inSize) {
  Show(kIdFileSize, MizerFormat("%u bytes unoptimized", inSize));
}

void KAppDriverView::FileSaved(const MizerTotals& inTotals) {
  ShowThisFile(inTotals);
  Show(kIdBatchSaved, SavedText(inTotals.mBatchSavedBytes));
  // With no old bytes counted there is no base for a percentage, so the text shown before stays.
  if (inTotals.mBatchOldBytes != 0) {
    Show(kIdBatchPercent, PercentText(inTotals.mBatchSavedBytes, inTotals.mBatchOldBytes));
  }
  Show(kIdDateSaved, SavedText(inTotals.mDateSavedBytes));
}

void KAppDriverView::FileDone(const MizerFileResult& inResult) {
  // Replaces the saved-bytes text for this outcome alone; after any other, the text set earlier
  // stands.
  if (inResult.mStatus == TwOutcome::kAlreadyOptimised) {
    Show(kIdFileSaved, kKAppAlreadyOptimisedText);
  }
}

void KAppDriverView::Paused() {
  ShowMessage("OPERATION PAUSED", "Click 'OK' to continue...", kIconNone);
}

void KAppDriverView::RunEnded(const MizerRunEnd& inEnd) {
  // The controls are greyed and the status line set before the message box, which may wait for the
  // user.
  EnableRunControls(false);
  SetStatus(KAppRunResultLine(inEnd).c_str());
  KAppTellRunEnd(*this, inEnd);
}

void KAppDriverView::EnableRunControls(bool inEnable) {
  if (HasProgress()) {
    EnableButton(kIdPauseButton, inEnable);
    EnableButton(kIdCancelButton, inEnable);
  }
  EnableMenuItem(kIdMenuCancel, inEnable);
  EnableMenuItem(kIdMenuPause, inEnable);
}

void KAppDriverView::ShowThisFile(const MizerTotals& inTotals) {
  // Zero covers both a file just started and one with nothing saved so far.
  Show(kIdFileSaved, inTotals.mFileSavedBytes == 0 ? std::string("Processing File")
                                                   : SavedText(inTotals.mFileSavedBytes));
  Show(kIdFilePercent, inTotals.mFileOldSize == 0
                           ? MizerFormat("0.0%c", 37)
                           : PercentText(inTotals.mFileSavedBytes, inTotals.mFileOldSize));
}
