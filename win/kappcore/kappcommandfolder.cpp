#include "kappcommandfolder.h"

#include "pfpath.h"

std::string KAppCommandFolder(const char* inProgramPath) {
  if (!PfHasFolder(inProgramPath)) return PfJoinPath("", "");
  return PfJoinPath(PfFolderOf(inProgramPath), "");
}
