// Stands in for the program a file type is opened with: writes how many
// arguments it was given, the first of them and its working folder, one a
// line in UTF-8, to the file that TRIMWISE_RECORD names, then ends.
#include <windows.h>

#include <string>

#include "pfwin32.h"

int wmain(int argc, wchar_t** argv) {
  wchar_t record[32768];
  if (GetEnvironmentVariableW(L"TRIMWISE_RECORD", record, 32768) == 0) return 2;
  wchar_t folder[32768];
  GetCurrentDirectoryW(32768, folder);
  const std::string text = std::to_string(argc - 1) + "\n" +
                           (argc > 1 ? PfNarrow(argv[1]) : std::string()) + "\n" +
                           PfNarrow(folder) + "\n";
  // Written whole under another name, then renamed: a reader sees all or none.
  const std::wstring part = std::wstring(record) + L".part";
  const HANDLE file =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
