/*
 * Words the end of a run from the driver's counts, as a status line and as a longer message for
 * files that were not optimised. The two are built separately from the same counts. An empty
 * message text is the signal that no box is to be shown.
 */
#include "kapprunend.h"

#include <algorithm>

#include "mizertext.h"

std::string KAppRunResultLine(const MizerRunEnd& inEnd) {
  // Files already optimised count as unchanged here: 3 unchanged and 2 already optimised give "5
  // unchanged".
  std::string line =
      MizerFormat("%s: %u made smaller, %u unchanged", inEnd.mCancelled ? "Cancelled" : "Done",
                  inEnd.mSmaller, inEnd.mUnchanged + inEnd.mAlreadyOptimised);
  const uint32_t alone = inEnd.mUnreadable + inEnd.mLeft;
  if (alone != 0) line += MizerFormat(", %u left alone", alone);
  if (inEnd.mFailed != 0) line += MizerFormat(", %u failed", inEnd.mFailed);
  return line +
         MizerFormat("; %llu bytes saved", static_cast<unsigned long long>(inEnd.mSavedBytes));
}

std::string KAppRunEndText(const MizerRunEnd& inEnd) {
  const uint32_t count = inEnd.mUnreadable + inEnd.mLeft + inEnd.mFailed;
  if (count == 0) return std::string();
  std::string text =
      MizerFormat("%u %s not optimised:\n", count, count == 1 ? "file was" : "files were");
  const struct {
    uint32_t mCount;
    const char* mOne;
    const char* mMany;
  } reasons[] = {
      {inEnd.mUnreadable, "could not be read as a GIF", "could not be read as GIFs"},
      {inEnd.mLeft,
       "was left as it was: another program held or changed it, or replacing it would lose "
       "what it is",
       "were left as they were: another program held or changed them, or replacing them "
       "would lose what they are"},
      {inEnd.mFailed, "failed", "failed"},
  };
  // Reasons with a zero count are left out, and each of the others picks its own singular or
  // plural.
  for (const auto& reason : reasons) {
    if (reason.mCount == 0) continue;
    text +=
        MizerFormat("- %u %s\n", reason.mCount, reason.mCount == 1 ? reason.mOne : reason.mMany);
  }
  text += "\n";
  const size_t named = std::min(inEnd.mNotOptimised.size(), kKAppRunEndNamed);
  for (size_t i = 0; i < named; ++i) text += EscapeControls(inEnd.mNotOptimised[i], false) + "\n";
  // Counts what the names do not cover: 7 files with 5 named give "and 2 more". A list shorter
  // than the count is covered too, as 3 names then give "and 4 more".
  if (count > named) text += MizerFormat("and %u more\n", unsigned(count - named));
  return text + "\nSee the log file for the run's results (File > Open Log File...).";
}

void KAppTellRunEnd(MizerUI& ioUI, const MizerRunEnd& inEnd) {
  const std::string text = KAppRunEndText(inEnd);
  if (!text.empty()) ioUI.ShowMessage(kKAppRunEndCaption, text.c_str(), MizerUI::kIconError);
}
