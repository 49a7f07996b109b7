#include "pftemporary.h"
#include "pfwin32.h"

void PfRemoveIfStale(const PfPlace& inPlace) {
  // A writer holds its temporary open until after the rename, and an open
  // that shares nothing fails while any other handle is open: what opens
  // here has no writer. A link is opened as itself and left.
  const PfHandle file(CreateFileW(PfSystemPathOf(inPlace).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return;
  }
  FILE_DISPOSITION_INFO remove{TRUE};
  SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof remove);
}
