/*
 * Declares the options of trimwise-cli on a CLI11 App, with their help, and parses argv into a
 * CliOptions. DescribeCommandLine only declares, so an App can be had for its texts without
 * parsing anything; ParseCommandLine uses it, parses and adds the checks CLI11 is not told of.
 * Options that stand for a stored setting add a name and value to mOverrides and leave the store
 * alone. The App keeps references to the CliOptions, which must therefore live until parsing is
 * over.
 */
#include "clioptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "clisettings.h"
#include "mizerlog.h"
#include "mizerprefs.h"
#include "mizerquality.h"
#include "pfprocessors.h"

namespace {

// The heading in the help under which the on/off pairs, the number options and --quality are
// gathered.
constexpr char kOverrideGroup[] = "Settings for this run (the stored ones are not changed)";

// Laid out by hand: line breaks and columns are printed as they stand, and Footer does not send
// this text through Wrapped.
constexpr char kStatuses[] = R"(What is reported for each GIF file, by its JSON "status":
  smaller            PATH: 1200 -> 900 bytes, 25.0% saved
  unchanged          PATH: 900 bytes, unchanged (no strategy made it smaller)
  already_optimised  PATH: 900 bytes, already optimised by Trimwise (see below)
  unreadable         PATH: not a readable GIF: REASON; left as it is
  changed            PATH: the file is being changed by another program; left as it is
  busy               PATH: the file is in use by another program, which holds its lock;
                     left as it is
  refused            PATH: not replaced, as REASON; left as it is
  too_large          PATH: N decoded pixels would be needed; the limit is M;
                     use --max-pixels; left as it is
  out_of_memory      PATH: not enough memory to optimise this file; left as it is
  failed             PATH: REASON; left as it is (it could not be written)
  skipped            PATH: skipped: REASON (a named path that is not a GIF by its name,
                     a backup, or a folder without files)
In JSON a failed file has an "error", the others left as they are a "reason"
(docs/json.md describes every object and field).
Failures and skipped paths go to standard error; files skipped inside a
folder are only counted, unless --verbose. A summary line closes the run.)";

// Broken into lines by hand too, and put last in the help.
constexpr char kExitStatuses[] =
    R"(Exit status: 0 when every file was optimised, left unchanged, already
optimised or skipped; 1 when the command line cannot be used; 2 when a file
was unreadable, changed, busy, refused, too large, out of memory or failed, or
a path or list could not be used; 130 after Ctrl+C and 143 after a termination request (the files in
progress are finished first).)";

// One long paragraph without line breaks, which Footer wraps. The default of 128 colours and the
// tolerance of 28 are also written in the help of --quality, --colors and --tolerance below; a
// change of the defaults has to reach them all.
constexpr char kQualitySettings[] =
    "Quality: by default the result is lossy (128 colours, differences within 28 per channel "
    "left transparent, near-black and near-white snapped, dither pairs swapped); the stored "
    "settings LOSSLESS, SNAP, SWAPS (0 or 1), QUALITY (0 low, 1 normal, 2 high), COLORS (2 to "
    "256) and TOLERANCE (0 to 255) change that, as --lossless, --quality, --colors, "
    "--tolerance, --no-snap and --no-swaps do for one run. The record of optimised files keeps "
    "the quality a file was written with: a file written losslessly may still be optimised at "
    "a lossy level. --json gives a file's \"quality\" when it is not the default level.";

// Declares two flags for one setting: inOn records 1, inOff records 0, and with neither given
// nothing is added to mOverrides. For example --no-backup adds the name of kPrefBackup with 0.
void AddOverride(CLI::App& ioApp, CliOptions& ioOptions, const char* inOn, const char* inOff,
                 const MizerSetting& inSetting, const char* inOnHelp, const char* inOffHelp) {
  // The callbacks run later, during the parse. They copy this pointer and not inSetting, so the
  // name's characters must still exist then; ioOptions is held by reference under the same
  // condition.
  const char* const name = inSetting.mName;
  CLI::Option* on = ioApp.add_flag_callback(
      inOn, [&ioOptions, name] { ioOptions.mOverrides.emplace_back(name, 1); }, inOnHelp);
  CLI::Option* off = ioApp.add_flag_callback(
      inOff, [&ioOptions, name] { ioOptions.mOverrides.emplace_back(name, 0); }, inOffHelp);
  // Giving both flags of a pair is an error of the command line, so mOverrides does not get two
  // contrary values from it.
  on->excludes(off);
  off->excludes(on);
  on->group(kOverrideGroup);
  off->group(kOverrideGroup);
}

// --NAME N: inSetting's value for this run, from inLowest to inHighest.
void AddNumberOverride(CLI::App& ioApp, CliOptions& ioOptions, const char* inName,
                       const MizerSetting& inSetting, uint32_t inLowest, uint32_t inHighest,
                       const char* inHelp) {
  const char* const name = inSetting.mName;
  // CLI11 converts the text and checks the range before it calls the function, so a value that is
  // no number or lies outside the limits ends the parse and is not recorded. Both limits are
  // allowed values: --colors takes 2 and 256 and refuses 1 and 257.
  ioApp
      .add_option_function<uint32_t>(
          inName,
          [&ioOptions, name](uint32_t inValue) {
            ioOptions.mOverrides.emplace_back(name, inValue);
          },
          inHelp)
      ->type_name("N")
      ->check(CLI::Range(inLowest, inHighest))
      ->group(kOverrideGroup);
}

// inText broken into lines of at most 78 characters, at its spaces.
std::string Wrapped(const std::string& inText) {
  // Works on positions in inText alone. Each space is replaced by one character, a space or a
  // newline, so positions in inText and wrapped stay the same and lineStart serves for both. A
  // line break already in the text would not be noticed, so only unbroken paragraphs belong here.
  constexpr size_t kWidth = 78;
  std::string wrapped;
  size_t lineStart = 0;
  size_t begin = 0;
  while (begin < inText.size()) {
    // The last word has no space after it: find gives npos, and min turns that into the end of the
    // text.
    const size_t end = std::min(inText.find(' ', begin), inText.size());
    // The first word has nothing before it to be separated from.
    if (begin != 0) {
      // The length the line would have with this word. On a line that starts at 0, a word ending
      // at 78 still fits; one ending at 79 goes to the next line, whose start is then that word's
      // own. A word longer than the width is not split.
      const bool fits = end - lineStart <= kWidth;
      wrapped += fits ? ' ' : '\n';
      if (!fits) lineStart = begin;
    }
    wrapped.append(inText, begin, end - begin);
    begin = end + 1;
  }
  return wrapped;
}

// The help's closing text, naming where this system keeps the record and
// the settings.
std::string Footer(const WnPref& inStore) {
  // The places differ between systems, so they are asked for here and not written into the text;
  // mWritten of the machine-wide one picks the ending of the settings paragraph.
  const WnPref::Place user = inStore.PlaceOf(WnPref::kUserLevel);
  const WnPref::Place machine = inStore.PlaceOf(WnPref::kMachineLevel);
  // The two texts with their own layout go in as they are, the paragraphs between them through
  // Wrapped, with an empty line between the parts.
  return std::string(kStatuses) + "\n\n" +
         Wrapped(
             "The record of optimised files: after each file it writes, Trimwise keeps the "
             "SHA-256 and size of the new bytes in optimised.sqlite3 in its data folder (" +
             DataFolderName() +
             "). A file whose bytes are in the record is left alone, since optimising it "
             "again costs quality and time; --force optimises it anyway.") +
         "\n\n" +
         Wrapped(
             "Stored settings (--show-settings lists them, --set NAME=VALUE stores one in " +
             CliPlaceName("the user's", user, true) +
             "): BACKUP, OBACK, LOG, LOGALL, ALLOWCROP, KEEPTIMES (0 or 1), MAXPIXELS (the most "
             "decoded "
             "pixels, frames times their areas, of a file that is optimised: 1 to "
             "4294967295, 268435456 when not set). " +
             CliPlaceName("The machine-wide", machine, true) + " is read first" +
             (machine.mWritten ? ", and written too where this program may change it."
                               : " and never written.")) +
         "\n\n" + Wrapped(kQualitySettings) + "\n\n" + kExitStatuses;
}

}  // namespace

// Nothing is stored in ioOptions here; the fields are bound by reference and filled when the App
// parses. Defaults are therefore whatever the fields hold before that. The order of the calls
// matters where an option is named by a string in needs or excludes: CLI11 looks the name up at
// once and throws when it is not declared yet.
void DescribeCommandLine(CLI::App& ioApp, CliOptions& ioOptions) {
  CLI::App& app = ioApp;
  CliOptions& options = ioOptions;
  app.name("trimwise-cli");
  app.description(
      "Makes GIF files smaller in place. Folders are scanned one level deep "
      "(with --recursive to any depth), their files in name order.");
  // Needed only to name the places of the settings in the help. It may end with this function, as
  // the callbacks below do not refer to it.
  const WnPref store(kPrefProduct, kPrefVersion);
  app.footer(Footer(store));
  app.set_version_flag("--version", "Trimwise " TRIMWISE_VERSION);
  // A name without dashes makes this a positional argument in CLI11.
  app.add_option("PATH", options.mPaths, "GIF files, or folders whose GIF files are optimised");
  app.add_option("--files-from", options.mLists,
                 "Read more paths from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", options.mNulSeparated,
               "Paths of --files-from, and those --pending lists, are separated by NUL "
               "characters");
  app.add_flag("--json", options.mReport.mJson, "One JSON object per GIF file, then a summary");
  app.add_flag("-q,--quiet", options.mReport.mQuiet,
               "Only failures and skipped paths: no line per file, no progress line, no summary");
  app.add_flag("-v,--verbose", options.mReport.mVerbose,
               "Each strategy's size for a file and the one kept; files skipped in folders");
  app.add_flag("-n,--dry-run", options.mReport.mDryRun,
               "Optimise in memory and report, writing nothing: no file, backup, log record, "
               "record of optimised files or totals");
  app.add_flag("-f,--force", options.mForce,
               "Optimise files that the record of optimised files knows, too");
  // No range is set here: a 0 gets through and is refused in ParseCommandLine.
  app.add_option("-j,--jobs", options.mJobs,
                 "Use N worker threads in all: N files at once, and workers without a file "
                 "of their own help with the files in progress; results are still reported "
                 "in order (default: the processors this process may run on)")
      ->type_name("N");
  // Recorded in mOverrides like the settings further down, but given no group, so the help lists
  // it among the general options. The range leaves out 0.
  app.add_option_function<uint32_t>(
         "--max-pixels",
         [&options](uint32_t inLimit) {
           options.mOverrides.emplace_back(kPrefMaxPixels.mName, inLimit);
         },
         "Leave files alone whose frames need more than N decoded pixels in all "
         "(MAXPIXELS for this run)")
      ->type_name("N")
      ->check(CLI::Range(uint32_t(1), uint32_t(UINT32_MAX)));
  app.add_flag("-r,--recursive", options.mRecursive,
               "Walk folders to any depth, each one's files in name order, then its folders");
  // Alone it is refused; --recursive has to be declared above for this look-up by name.
  app.add_flag("--follow", options.mFollowLinks,
               "With --recursive, follow links to folders too (those the running user owns, "
               "or whose owner owns the folder they name)")
      ->needs("--recursive");
  app.add_option("-o,--output", options.mOutput,
                 "Write the results under DIR, mirroring the inputs' paths (pics/a.gif as "
                 "DIR/pics/a.gif), and leave the inputs as they are; a file that is not made "
                 "smaller is copied as it is; no backups")
      ->type_name("DIR");
  app.add_flag("--info", options.mInfo,
               "Describe each GIF file (screen, frames, tables, disposal, delays, loop "
               "count, comments, extensions) and whether the record knows it; change nothing");
  // The three modes --worker, --pending and --adopt are kept as pointers, so that their relations
  // can be set below once all of them exist.
  CLI::Option* worker = app.add_flag(
      "--worker", options.mWorker,
      "Be a worker of a run spread over several machines: optimise each file given (a copy) "
      "into the folder of --output and print one JSON line each, with the SHA-256 and size of "
      "the bytes given and returned; keep no record, log or totals, and read no stored "
      "setting");
  CLI::Option* pending = app.add_flag(
      "--pending", options.mPending,
      "List the GIF files among the paths (with --recursive, in the trees) that the record of "
      "optimised files does not know, one a line (with -0, each ended by a NUL); change nothing");
  CLI::Option* adopt = app.add_flag(
      "--adopt", options.mAdopt,
      "The paths are files of JSON lines that workers printed: put each returned file in place "
      "of its original, as a run here would (backup, log, totals, record), where the original "
      "still holds the bytes its worker was given; docs/scale.md tells how");
  // Each two of the three modes shut each other out. A worker has to be told where its results go,
  // hence the need for --output, while --pending writes no results and refuses it.
  worker->excludes(pending)->excludes(adopt)->needs("--output");
  pending->excludes(adopt)->excludes("--output");
  app.add_flag("--show-settings", options.mShowSettings,
               "Print the stored settings and totals and where each value comes from");
  // The NAME=VALUE texts are only collected in mStore; they are not taken apart or checked here.
  // They are meant to be stored, and so kept apart from mOverrides, which holds for one run.
  app.add_option("--set", options.mStore,
                 "Store a setting in " +
                     CliPlaceName("the user's", store.PlaceOf(WnPref::kUserLevel), false) +
                     " (BACKUP, OBACK, LOG, LOGALL, ALLOWCROP, KEEPTIMES, LOSSLESS, SNAP, SWAPS: 0 "
                     "or 1; MAXPIXELS: a number; QUALITY: 0 to 2; COLORS: 2 to 256; TOLERANCE: "
                     "0 to 255)")
      ->type_name("NAME=VALUE");
  AddOverride(app, options, "--backup", "--no-backup", kPrefBackup,
              "Keep the old bytes as FILE.BAK", "Make no backups");
  AddOverride(app, options, "--overwrite-backups", "--keep-old-backups", kPrefOverwriteBackup,
              "Replace existing backups", "Keep existing backups");
  AddOverride(app, options, "--log", "--no-log", kPrefLog, "Record results in the log file",
              "Write no log");
  AddOverride(app, options, "--log-all", "--log-results", kPrefLogAll,
              "Log all messages, unchanged files too", "Log only optimisation results");
  AddOverride(app, options, "--crop-single", "--no-crop-single", kPrefAllowCrop,
              "Crop transparent borders of single images", "Leave single images uncropped");
  // --lossy records a 0 for LOSSLESS and touches no other setting, so the level, colours and
  // tolerance come from elsewhere.
  AddOverride(app, options, "--lossless", "--lossy", kPrefLossless,
              "Keep every pixel of every frame shown, the delays and the loop count exactly "
              "(LOSSLESS=1)",
              "Reduce colours and differences as the quality level says (the default)");
  // The level is given by name and recorded as its number, the index at which MizerLevelName
  // returns that name: "high" is 2, "normal" 1 and "low" 0.
  app.add_option_function<std::string>(
         "--quality",
         [&options](const std::string& inLevel) {
           // The names in the IsMember check below must agree with those of MizerLevelName. A name
           // allowed there but unknown here would match no level, and the option would have no
           // effect without a message.
           for (uint32_t level = 0; level < kMizerLevelCount; ++level) {
             if (inLevel == MizerLevelName(level)) {
               options.mOverrides.emplace_back(kPrefQuality.mName, level);
             }
           }
         },
         "Lossy level: high (256 colours, differences within 4, no snapping or swaps), normal "
         "(the default: 128 colours, within 28, snapping and swaps) or low (64 colours, within "
         "40, snapping, no swaps) (QUALITY 2, 1, 0)")
      ->type_name("LEVEL")
      ->check(CLI::IsMember({"high", "normal", "low"}))
      ->group(kOverrideGroup);
  // The limits are written three times, in the check, in this help and in the texts of the stored
  // settings; they have to change together.
  AddNumberOverride(app, options, "--colors", kPrefColors, 2, 256,
                    "Colours of the shared palette, 2 to 256; a frame may use 120 of every 128 "
                    "(COLORS, 128 at normal)");
  // 0 is a value of its own, exact differencing, and so lies within the range.
  AddNumberOverride(app, options, "--tolerance", kPrefTolerance, 0, 255,
                    "A pixel within N per channel of what the screen shows is left transparent, "
                    "0 to 255 (0: exact differencing; TOLERANCE, 28 at normal)");
  AddOverride(app, options, "--snap", "--no-snap", kPrefSnap,
              "Snap near-black and near-white colours to black and white",
              "Keep near-black and near-white colours as they are");
  AddOverride(app, options, "--swaps", "--no-swaps", kPrefSwaps,
              "Exchange dither pixel pairs where that shortens the code",
              "Leave dither pixels in their places");
  AddOverride(app, options, "--keep-times", "--new-times", kPrefKeepTimes,
              "Give an optimised file the modification time of the original",
              "Give an optimised file the time it was written");
}

// An empty result means that the run should go on with outOptions; a number is the exit status to
// end with at once, after CLI11 has printed its message or help.
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions* outOptions) {
  CliOptions& options = *outOptions;
  // Set before the parse, so that --jobs replaces it and its absence leaves it.
  options.mJobs = PfUsableProcessors();
  CLI::App app;
  DescribeCommandLine(app, options);
  try {
    app.parse(argc, argv);
    // A command line needs something to do: files, a setting to store or the settings to show.
    // Options alone, as in "--json", are an error. The check follows the parse, which has by then
    // thrown for --help and --version, so these work without a path.
    if (!options.HasFiles() && options.mStore.empty() && !options.mShowSettings) {
      throw CLI::RequiredError("PATH or --files-from");
    }
    // Thrown as a CLI11 error inside the try, so it is reported in the same way as the errors of
    // the parser.
    if (options.mJobs == 0) throw CLI::ValidationError("--jobs needs a number of at least 1");
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version by throwing too, with the exit code 0; exit prints the
    // text asked for and returns that code. Its various codes for real errors are all turned into
    // kExitUsage, so callers see one status for an unusable command line.
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  return std::nullopt;
}
