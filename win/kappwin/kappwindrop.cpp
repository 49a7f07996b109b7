/*
 * Asks the shell for each dropped path twice, first for its length and then for its text, and
 * queues it through KApp::QueueOrReport.
 */
#include "kappwindrop.h"

#include <string>

#include "kappqueue.h"
#include "kappwin.h"
#include "pfwide.h"

void KAppQueueDrop(const KApp& inApp, HDROP inDrop) {
  const UINT count = DragQueryFileW(inDrop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    // Each path whole, however long.
    const UINT length = DragQueryFileW(inDrop, index, nullptr, 0);
    // The length leaves out the closing NUL, so a 5-character path needs room for 6.
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(inDrop, index, path.data(), length + 1));
    const std::string item = PfNarrow(path);
    inApp.QueueOrReport(item, [&item](MizerBrain& ioBrain) { KAppQueueDropped(ioBrain, item); });
  }
}
