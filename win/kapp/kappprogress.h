// The progress panel: the whole content of the main window, with the file in
// progress, the running totals and the Pause and Cancel buttons.
#pragma once

#include <wx/panel.h>

#include <cstdint>

class KAppProgress : public wxPanel {
 public:
  // The panel at 0, 0 of inParent, sized as its layout asks; Pause and
  // Cancel start greyed and every filled text starts empty.
  explicit KAppProgress(wxWindow* inParent);

  // Sets the text of a static control by its id; nothing for another id.
  void SetText(int inId, const wxString& inText);
  // Enables or greys the Pause or the Cancel button.
  void EnableButton(int inId, bool inEnable);

  // How often the panel has been drawn so far.
  uint64_t GetPaintCount() const { return mPaintCount; }

 private:
  uint64_t mPaintCount = 0;
};
