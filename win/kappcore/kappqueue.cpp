/*
 * Turns each path into one call on the batch driver, chosen by whether it opens as a file.
 */
#include "kappqueue.h"

#include "mizerbrain.h"
#include "mizerfiles.h"
#include "pfpath.h"

void KAppQueueWord(MizerBrain& ioBrain, const std::string& inWord) {
  if (inWord.empty()) return;
  if (OpensAsFile(inWord.c_str()) || PfEndsWithSeparator(inWord)) {
    ioBrain.AddFolder(inWord.c_str());
  } else {
    ioBrain.AddFolder(PfJoinPath(inWord, "").c_str());
  }
}

void KAppQueueDropped(MizerBrain& ioBrain, const std::string& inPath) {
  if (OpensAsFile(inPath.c_str())) {
    // A dropped file goes to AddPath, while a command-line file goes to AddFolder.
    ioBrain.AddPath(inPath.c_str());
  } else {
    ioBrain.AddFolder(PfJoinPath(inPath, "").c_str());
  }
}
