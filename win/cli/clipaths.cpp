/*
 * Turns the paths a user names, directly or in a list, into work for the batch driver. A list is
 * read whole and cut into entries that remember their line, and each path is then sorted by what
 * it is on disk: folders go to the tree walk or are queued one level deep, files are identified,
 * given a place for their result and queued. What cannot be used is reported on the terminal
 * object, and the next path can still be tried.
 */
#include "clipaths.h"

#include <cerrno>
#include <cstdio>

#include "cliterminal.h"
#include "clitree.h"
#include "cliwords.h"
#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "mizerbrain.h"
#include "mizeroutput.h"
#include "pffolder.h"
#include "pfidentity.h"
#include "pfpath.h"
#include "pfstream.h"

bool ReadWholeText(const std::string& inPath, std::string* outText, int* outErrno) {
  // Cleared first, so that a failed open that sets no errno is told as EIO and not as some older
  // error.
  errno = 0;
  std::FILE* in = inPath == "-" ? stdin : PfOpenStream(inPath.c_str(), "rb");
  if (in == nullptr) {
    *outErrno = errno != 0 ? errno : EIO;
    return false;
  }
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) outText->append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  // Standard input was not opened here, so it is left open.
  if (in != stdin) std::fclose(in);
  *outErrno = EIO;
  return !failed;
}

bool ReadPathList(const std::string& inList, bool inNulSeparated, std::vector<CliPath>* ioPaths,
                  int* outErrno) {
  std::string text;
  if (!ReadWholeText(inList, &text, outErrno)) return false;
  const std::string listName = inList == "-" ? "standard input" : inList;
  const char separator = inNulSeparated ? '\0' : '\n';
  size_t begin = 0;
  for (size_t line = 1; begin < text.size(); ++line) {
    size_t end = text.find(separator, begin);
    if (end == std::string::npos) end = text.size();
    size_t entryEnd = end;
    if (!inNulSeparated && entryEnd > begin && text[entryEnd - 1] == '\r') --entryEnd;
    if (entryEnd > begin) {
      ioPaths->push_back(
          {text.substr(begin, entryEnd - begin), listName + ":" + std::to_string(line)});
    }
    begin = end + 1;
  }
  return true;
}

void QueuePath(MizerBrain& ioBrain, TerminalUI& ioUI, const CliPath& inPath,
               const CliQueueing& inHow) {
  const std::string& path = inPath.mPath;
  const std::string where = inPath.mWhere.empty() ? path : inPath.mWhere + ": " + path;
  PfIdentity identity;
  // Where the results of the folder at path go; false when nowhere can be.
  MizerOutputFolder output;
  const auto outputFolder = [&] {
    const int error = inHow.mOutput ? inHow.mOutput->FolderFor(path, &output) : 0;
    if (error != 0) ioUI.ReportUnusable(where, path, CliOutputReason(error).c_str());
    return error == 0;
  };
  switch (PfKindOf(path.c_str())) {
    case PfFolderEntry::kFolder: {
      int error = 0;
      if (inHow.mTree != nullptr) {
        PfFolderRef folder;
        error = PfOpenFolder(path.c_str(), &folder);
        if (error != 0) {
          ioUI.ReportUnusable(where, path, CliErrnoText(error));
          return;
        }
        // The output folder is made once the walk knows the folder is walked.
        inHow.mTree->AddRoot(folder, [output = inHow.mOutput, path](MizerOutputFolder* outFolder) {
          // The tree may call this after QueuePath has returned, so the path is captured as a
          // copy; the MizerOutput is captured as a pointer and has to outlive the walk.
          return output != nullptr ? output->FolderFor(path, outFolder) : 0;
        });
        return;
      }
      if (!outputFolder()) return;
      const uint32_t found = ioBrain.AddFolder(PfJoinPath(path, "").c_str(), &error, output);
      // The error is looked at before the count, so a folder that could not be read is not called
      // empty.
      if (error != 0) {
        ioUI.ReportUnusable(where, path, CliErrnoText(error));
      } else if (found == 0) {
        ioUI.ReportEmptyFolder(path);
      }
      return;
    }
    case PfFolderEntry::kOther: ioUI.ReportUnusable(where, path, kCliNotAFileOrFolder); return;
    case PfFolderEntry::kFile:
    // A missing path goes on too: identifying it below fails and supplies the reason.
    case PfFolderEntry::kMissing: break;
  }
  // A file, or what keeps it from being one: the reason opening it gives.
  // One that another program holds is the driver's to report, as busy.
  if (const int error = PfIdentifyFile(path.c_str(), &identity); error != 0 && error != EBUSY) {
    std::string reason = CliErrnoText(error);
    if (LmIsDenial(LmFileErrnoToCode(error), error)) reason = reason + ": " + kCliCannotBeRead;
    ioUI.ReportUnusable(where, path, reason.c_str());
    return;
  }
  PfPlace place;
  if (inHow.mOutput) {
    if (const int error = inHow.mOutput->PlaceFor(path, &place)) {
      ioUI.ReportUnusable(where, path, CliOutputReason(error).c_str());
      return;
    }
    inHow.mOutput->Protect(identity);
  }
  // Noted before the driver gets the path, so that TerminalUI::FileSkipped already finds it among
  // the named ones and reports a skip without --verbose.
  ioUI.NameQueued(path);
  ioBrain.AddPath(path.c_str(), std::move(place));
}
