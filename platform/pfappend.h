// A text file that several programs append records to at once, such as a
// log: each record goes to the end of the file whole, in one write made under
// the file's lock, so that records of different programs never mix.
#pragma once

#include <cstdint>
#include <string_view>

class PfAppendFile {
 public:
  PfAppendFile() = default;
  ~PfAppendFile() { Close(); }
  PfAppendFile(const PfAppendFile&) = delete;
  PfAppendFile& operator=(const PfAppendFile&) = delete;

  // Opens the file at inPath (UTF-8) for appending, created when missing.
  // 0, or the error number.
  int Open(const char* inPath);
  bool IsOpen() const { return mHandle != -1; }
  // Appends inText at the end of the file, whole: "\n" ends a line (stored as
  // CR LF on Windows). A record the device cannot take whole is taken back,
  // and the error number (ENOSPC, ...) returned; 0 when it is written.
  int Append(std::string_view inText);
  void Close();

 private:
  intptr_t mHandle = -1;  // the open file, -1 for none
};
