// Files and folders dropped on the program's windows join the batch driver's
// queue, in the order the shell gives them.
#pragma once

#include <windows.h>
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

class KApp;

// Queues every item of inDrop (kappqueue.h); an item that runs out of memory
// is reported with its path, and the others are still queued. The drop is
// left to the caller to finish.
void KAppQueueDrop(const KApp& inApp, HDROP inDrop);
