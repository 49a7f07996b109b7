// How the desktop program's paths reach the batch driver: the words of its
// command line and the items dropped on its window (files chosen in the
// open-file dialog go to AddPath as they are). Each raises code 2 (km_MemoryErr) when the queue
// cannot take the path; the shells report that with the path.
#pragma once

#include <string>

class MizerBrain;

// A command-line word: a file that can be read, or a word that ends with a
// separator, is scanned as it is (a file queues itself); any other word is
// scanned as a folder. An empty word, or one that is neither, queues
// nothing.
void KAppQueueWord(MizerBrain& ioBrain, const std::string& inWord);
// A dropped item: a file that can be read is queued by its path; anything
// else is scanned as a folder.
void KAppQueueDropped(MizerBrain& ioBrain, const std::string& inPath);
