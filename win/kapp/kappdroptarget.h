// Files and folders dropped on the main window join the batch driver's queue.
#pragma once

#include <wx/dnd.h>

class KAppMainFrame;

class KAppDropTarget : public wxFileDropTarget {
 public:
  explicit KAppDropTarget(KAppMainFrame& inFrame);

  bool OnDropFiles(wxCoord inX, wxCoord inY, const wxArrayString& inPaths) override;

 private:
  KAppMainFrame& mFrame;
};
