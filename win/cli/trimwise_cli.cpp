// trimwise-cli: makes GIF files smaller in place from the command line, with
// the settings, the log and the totals of the desktop program.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lmerrorcode.h"
#include "mizerbrain.h"
#include "mizerfiles.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "mizerui.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;
// A run ended by a signal exits with 128 plus its number, as shells report
// it: 130 after Ctrl+C, 143 after a termination request.
constexpr int kExitSignalBase = 128;

// The signal of Ctrl+C or of a termination request, 0 before one; the next
// pump cancels the run.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int inSignal) { gInterrupted = inSignal; }

// A second Ctrl+C ends the program at once (the handler resets itself).
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const char* ErrorName(int32_t inCode) {
  static const std::map<int32_t, const char*> kNames = {
      {km_GeneralErr, "the file or its backup could not be read or written"},
      {km_MemoryErr, "out of memory"},
      {km_PermissionErr, "permission denied"},
      {km_TooManyFilesErr, "too many open files"},
      {km_FileNotFoundErr, "file not found"},
      {km_WrongPermErr, "file not open for this access"},
      {km_AccessDeniedErr, "access denied"},
      {km_EndOfFileErr, "unexpected end of file"},
      {km_BadParamErr, "bad parameter"},
      {km_DiskFullErr, "disk full"},
      {km_FileExistsErr, "file exists"},
      {km_BadFormatErr, "broken GIF data"},
      {km_WrongFileTypeErr, "not a GIF file"},
      {km_BadVersionErr, "unsupported GIF version"},
  };
  const auto found = kNames.find(inCode);
  return found != kNames.end() ? found->second : "failed";
}

// Why a file was left as it is, for the statuses that say so.
std::string Reason(const MizerFileResult& inResult) {
  switch (inResult.mStatus) {
    case TwOutcome::kUnreadable: return "empty or unreadable file";
    case TwOutcome::kChanged: return "changed while being optimised; left as it is";
    case TwOutcome::kBusy: return "busy: another program works on it; left as it is";
    case TwOutcome::kRefused: return std::string(inResult.mReason) + "; left as it is";
    default: break;
  }
  std::string text =
      std::string(ErrorName(inResult.mError)) + " (error " + std::to_string(inResult.mError);
  if (inResult.mSubError != 0) text += std::string(": ") + std::strerror(inResult.mSubError);
  return text + ")";
}

// The JSON status of a file left as it is for a reason of its own.
const char* LeftStatus(TwOutcome inStatus) {
  switch (inStatus) {
    case TwOutcome::kChanged: return "changed";
    case TwOutcome::kBusy: return "busy";
    default: return "refused";
  }
}

// The text as a JSON string: quotes, backslashes and control characters
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view inText) {
  std::string out = "\"";
  size_t i = 0;
  while (i < inText.size()) {
    const unsigned char c = static_cast<unsigned char>(inText[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04x", c);
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next =
          i + k < inText.size() ? static_cast<unsigned char>(inText[i + k]) : 0;
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) length = 0;
    }
    if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      out.append(inText.substr(i, length));
      i += length;
    }
  }
  return out + "\"";
}

struct Options {
  std::vector<std::string> mPaths;
  std::string mFilesFrom;
  bool mNulSeparated = false;
  bool mJson = false;
  bool mQuiet = false;
  uint32_t mJobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::pair<const char*, uint32_t>> mOverrides;
};

// The driver's user interface on a terminal: results on standard output (or
// standard error for failures), a progress line on standard error when that is
// a terminal. A terminal has no buttons or menus to enable.
class TerminalUI : public MizerUI {
 public:
  TerminalUI(const Options& inOptions, bool inProgressLine)
      : mOptions(inOptions), mProgressLine(inProgressLine) {}

  void Start(MizerBrain* inBrain, uint32_t inFileCount) {
    mBrain = inBrain;
    mFileCount = inFileCount;
  }

  void PumpEvents() override {
    if (gInterrupted != 0 && mBrain != nullptr) mBrain->Cancel();
  }
  void ShowMessage(const char* inCaption, const char* inText, Icon) override {
    ClearProgress();
    std::fprintf(stderr, "trimwise-cli: %s: %s\n", inCaption, inText);
    DrawProgress();
  }
  bool HasProgress() const override { return mProgressLine; }
  void EnableButton(int, bool) override {}
  void EnableMenuItem(int, bool) override {}
  void SetText(int inId, const char* inText) override {
    if (inId == kIdFileName) {
      ++mFileNumber;
      mName = inText;
    } else if (inId == kIdBatchSaved) {
      mSaved = inText;
    } else {
      return;
    }
    DrawProgress();
  }
  void EndEventLoop() override {}

  void FileDone(const MizerFileResult& inResult) override {
    ClearProgress();
    ++mFiles;
    mBytesBefore += inResult.mOldSize;
    const bool failed = inResult.mStatus == TwOutcome::kFailed ||
                        inResult.mStatus == TwOutcome::kUnreadable;
    // Left as it is for a reason of its own: reported like a failure.
    const bool left = inResult.mStatus == TwOutcome::kChanged ||
                      inResult.mStatus == TwOutcome::kBusy ||
                      inResult.mStatus == TwOutcome::kRefused;
    const uint32_t after =
        inResult.mStatus == TwOutcome::kUnreadable || left ? inResult.mOldSize : inResult.mNewSize;
    mBytesAfter += after;
    if (inResult.mStatus == TwOutcome::kSmaller) ++mSmaller;
    if (failed || left) mAnyFailed = true;
    if (mOptions.mJson) {
      std::string line = "{\"path\": " + JsonString(inResult.mPath) +
                         ", \"before\": " + std::to_string(inResult.mOldSize) +
                         ", \"after\": " + std::to_string(after) + ", \"status\": ";
      if (failed) {
        line += "\"failed\", \"error\": " + JsonString(Reason(inResult));
      } else if (left) {
        line += "\"" + std::string(LeftStatus(inResult.mStatus)) +
                "\", \"reason\": " + JsonString(Reason(inResult));
      } else {
        line += inResult.mStatus == TwOutcome::kSmaller ? "\"smaller\"" : "\"unchanged\"";
      }
      std::printf("%s}\n", line.c_str());
    } else if (failed || left) {
      std::fprintf(stderr, "trimwise-cli: %s: %s\n", inResult.mPath, Reason(inResult).c_str());
    } else if (!mOptions.mQuiet) {
      if (inResult.mStatus == TwOutcome::kSmaller) {
        const uint32_t saved = inResult.mOldSize - inResult.mNewSize;
        std::printf("%s: %u -> %u bytes, %3.1f%% saved\n", inResult.mPath, inResult.mOldSize,
                    inResult.mNewSize, MizerPercent(saved, inResult.mOldSize));
      } else {
        std::printf("%s: %u bytes, unchanged\n", inResult.mPath, inResult.mOldSize);
      }
    }
    std::fflush(stdout);
    DrawProgress();
  }

  void Finish() {
    ClearProgress();
    if (mOptions.mJson) {
      std::printf(
          "{\"summary\": {\"files\": %u, \"smaller\": %u, \"bytes_before\": %llu, "
          "\"bytes_after\": %llu}}\n",
          mFiles, mSmaller, static_cast<unsigned long long>(mBytesBefore),
          static_cast<unsigned long long>(mBytesAfter));
    }
    std::fflush(stdout);
  }
  bool AnyFailed() const { return mAnyFailed; }

 private:
  void DrawProgress() {
    if (!mProgressLine || mFileNumber == 0) return;
    constexpr uint32_t kWidth = 20;
    const uint32_t done =
        mFileCount == 0 ? kWidth : std::min(kWidth, kWidth * (mFileNumber - 1) / mFileCount);
    std::fprintf(stderr, "\r\033[Kfile %u of %u [%s%s] %s  %s", mFileNumber, mFileCount,
                 std::string(done, '#').c_str(), std::string(kWidth - done, '.').c_str(),
                 mSaved.c_str(), mName.c_str());
  }
  void ClearProgress() {
    if (mProgressLine && mFileNumber != 0) std::fputs("\r\033[K", stderr);
  }

  const Options& mOptions;
  const bool mProgressLine;
  MizerBrain* mBrain = nullptr;
  uint32_t mFileCount = 0;
  uint32_t mFileNumber = 0;
  std::string mName;
  std::string mSaved = "0 bytes saved";
  uint32_t mFiles = 0;
  uint32_t mSmaller = 0;
  uint64_t mBytesBefore = 0;
  uint64_t mBytesAfter = 0;
  bool mAnyFailed = false;
};

// The paths of --files-from: one a line, or NUL-separated; empty ones skipped.
bool ReadPathList(const Options& inOptions, std::vector<std::string>* ioPaths) {
  std::string text;
  if (inOptions.mFilesFrom == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(inOptions.mFilesFrom, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const char separator = inOptions.mNulSeparated ? '\0' : '\n';
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(separator, begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) ioPaths->push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return true;
}

// Queues a path as a drop would: a file as it is, a folder by its files.
// False, with the reason on standard error, when the path cannot be used.
bool QueuePath(MizerBrain& ioBrain, const std::string& inPath) {
  struct stat info;
  if (stat(inPath.c_str(), &info) != 0) {
    std::fprintf(stderr, "trimwise-cli: %s: %s\n", inPath.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    ioBrain.AddFolder(inPath.back() == '/' ? inPath.c_str() : (inPath + "/").c_str());
    return true;
  }
  if (OpensAsFile(inPath.c_str())) {
    ioBrain.AddPath(inPath.c_str());
    return true;
  }
  std::fprintf(stderr, "trimwise-cli: %s: %s\n", inPath.c_str(),
               S_ISREG(info.st_mode) ? "cannot be opened" : "neither a file nor a folder");
  return false;
}

void AddOverride(CLI::App& ioApp, Options& ioOptions, const char* inOn, const char* inOff,
                 const char* inName, const char* inOnHelp, const char* inOffHelp) {
  CLI::Option* on = ioApp.add_flag_callback(
      inOn, [&ioOptions, inName] { ioOptions.mOverrides.emplace_back(inName, 1); }, inOnHelp);
  CLI::Option* off = ioApp.add_flag_callback(
      inOff, [&ioOptions, inName] { ioOptions.mOverrides.emplace_back(inName, 0); }, inOffHelp);
  on->excludes(off);
  off->excludes(on);
  on->group("Settings for this run (the stored ones are not changed)");
  off->group("Settings for this run (the stored ones are not changed)");
}

int Main(int argc, char** argv) {
  CatchInterrupts();
  Options options;
  CLI::App app("Makes GIF files smaller in place. Folders are scanned one level deep.",
               "trimwise-cli");
  app.set_version_flag("--version", "Trimwise 1.2");
  app.add_option("PATH", options.mPaths, "GIF files, or folders whose GIF files are optimised");
  app.add_option("--files-from", options.mFilesFrom,
                 "Read more paths from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", options.mNulSeparated,
               "Paths of --files-from are separated by NUL characters");
  app.add_flag("--json", options.mJson, "One JSON object per GIF file, then a summary");
  app.add_flag("-q,--quiet", options.mQuiet, "No line per file and no progress line");
  app.add_option("-j,--jobs", options.mJobs,
                 "Optimise N files at once; results are still reported in order "
                 "(default: the number of cores)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  AddOverride(app, options, "--backup", "--no-backup", kPrefBackup,
              "Keep the old bytes as FILE.BAK", "Make no backups");
  AddOverride(app, options, "--overwrite-backups", "--keep-old-backups", kPrefOverwriteBackup,
              "Replace existing backups", "Keep existing backups");
  AddOverride(app, options, "--log", "--no-log", kPrefLog, "Record results in the log file",
              "Write no log");
  AddOverride(app, options, "--log-all", "--log-results", kPrefLogAll, "Log unchanged files too",
              "Log only files made smaller");
  AddOverride(app, options, "--crop-single", "--no-crop-single", kPrefAllowCrop,
              "Crop transparent borders of single images", "Leave single images uncropped");
  try {
    app.parse(argc, argv);
    if (options.mPaths.empty() && options.mFilesFrom.empty()) {
      throw CLI::RequiredError("PATH or --files-from");
    }
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }

  std::vector<std::string> paths = options.mPaths;
  bool allFound = true;
  if (!options.mFilesFrom.empty() && !ReadPathList(options, &paths)) {
    std::fprintf(stderr, "trimwise-cli: %s: %s\n", options.mFilesFrom.c_str(),
                 std::strerror(errno));
    allFound = false;
  }

  MizerPrefs prefs;
  for (const auto& [name, value] : options.mOverrides) prefs.SetOverride(name, value);
  TerminalUI ui(options, !options.mQuiet && isatty(STDERR_FILENO) == 1);
  {
    MizerBrain brain(ui, prefs);
    brain.SetJobs(options.mJobs);
    for (const std::string& path : paths) {
      if (!QueuePath(brain, path)) allFound = false;
    }
    ui.Start(&brain, brain.CountQueuedGIFs());
    brain.Run();
    ui.Finish();
  }  // the totals to date are saved here, also after Ctrl+C
  if (gInterrupted != 0) return kExitSignalBase + gInterrupted;
  return allFound && !ui.AnyFailed() ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const LmErrorCode& error) {
    std::fprintf(stderr, "trimwise-cli: %s\n", ErrorName(error.GetCode()));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "trimwise-cli: out of memory\n");
  }
  return kExitFailed;
}
