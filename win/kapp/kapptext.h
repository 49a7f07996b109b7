// Texts between the driver's 8-bit paths and the toolkit's strings.
#pragma once

#include <wx/string.h>

#include <string>

// A path or text of the driver for display: its bytes in the file-name
// encoding, or one character per byte when they are not valid there.
inline wxString KAppToText(const char* inText) {
  wxString text(inText, *wxConvFileName);
  if (text.empty() && inText[0] != '\0') text = wxString(inText, wxConvISO8859_1);
  return text;
}

// A path from a dialog or a drop as the bytes that name the file.
inline std::string KAppToPath(const wxString& inPath) {
  const wxCharBuffer bytes = inPath.fn_str();
  return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}
