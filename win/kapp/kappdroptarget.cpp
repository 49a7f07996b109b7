#include "kappdroptarget.h"

#include "kappmainframe.h"

KAppDropTarget::KAppDropTarget(KAppMainFrame& inFrame) : mFrame(inFrame) {}

bool KAppDropTarget::OnDropFiles(wxCoord inX, wxCoord inY, const wxArrayString& inPaths) {
  static_cast<void>(inX);
  static_cast<void>(inY);
  mFrame.QueueDropped(inPaths);
  return true;
}
