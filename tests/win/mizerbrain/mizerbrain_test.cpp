/*
 * Tests the driver that takes queued paths, hands each GIF to an engine function and reports to a
 * user interface, a log file and stored totals. The fixture usually replaces the engine with a
 * closure that records its calls and answers from a table, while a recording interface keeps the
 * texts, messages and results the driver sends. A typical test fills the table, creates a driver,
 * queues files, runs it and compares the records. Starting totals must be stored before the driver
 * is created, and new totals are read back after it is destroyed. The last test runs the real
 * optimiser over real files.
 */
#include "mizerbrain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kappcommands.h"
#include "lmerrorcode.h"
#include "mizer_test_env.h"
#include "mizerfiles.h"
#include "place_of.h"

namespace {

// Drivers made by NewBrain() in one test share mUI and mEngineCalls, so what these record adds up
// across drivers and runs until a test clears it.
class BrainTest : public MizerTestEnv {
 protected:
  // The optimiser stand-in: records its calls and answers by file name with
  // mOutcomes (new size, or an error code when negative); unknown files are
  // left unchanged. mDuringEngine runs inside the call.
  MizerEngine Engine() {
    // The closure holds the fixture, not copies of its tables. A test can therefore change
    // mOutcomes or mDuringEngine after the driver exists, and the next call sees the change.
    return [this](const TwFile& inFile, uint32_t inSize, const TwContext&) -> TwResult {
      const std::string name = std::filesystem::path(inFile.mPath).filename();
      // The name is recorded before the hook runs, so during the first call a hook already finds
      // one entry in mEngineCalls.
      mEngineCalls.push_back(name);
      if (mDuringEngine) mDuringEngine(name);
      const auto outcome = mOutcomes.find(name);
      if (outcome == mOutcomes.end()) return SizedResult(inSize, inSize);
      // The sign is turned back before throwing: an entry of -km_DiskFullErr leaves here as
      // km_DiskFullErr.
      if (outcome->second < 0) LmThrow(static_cast<int32_t>(-outcome->second));
      return SizedResult(inSize, static_cast<uint32_t>(outcome->second));
    };
  }
  std::unique_ptr<MizerBrain> NewBrain(MizerPrefs inPrefs = MizerPrefs()) {
    return std::make_unique<MizerBrain>(mUI, std::move(inPrefs), Engine());
  }
  // Queues the files (made with inSize bytes when missing) and runs once.
  void RunOver(MizerBrain& ioBrain, const std::vector<std::string>& inNames, size_t inSize = 10) {
    for (const std::string& name : inNames) {
      const std::string path = Files() + "/" + name;
      if (!std::filesystem::exists(path)) MakeFile(name, inSize);
      ioBrain.AddPath(path.c_str());
    }
    ioBrain.Run();
  }

  // The log with the time stamp of every record checked and replaced by "@":
  // month/day/year, two spaces, hour:minute:second, no leading zeros, UTC,
  // taken during this test.
  std::string LogWithoutStamps() const {
    const std::string text = ReadText(LogPath());
    std::string result;
    size_t begin = 0;
    // A record takes two lines, the stamp and path first and the result below, so the stamps stand
    // on the even lines.
    for (int line = 0; begin < text.size(); ++line) {
      size_t end = text.find('\n', begin);
      // The line keeps its newline; a last line without one runs to the end of the text.
      end = end == std::string::npos ? text.size() : end + 1;
      std::string current = text.substr(begin, end - begin);
      begin = end;
      size_t stampLength = 0;
      if (line % 2 == 0) {
        std::tm parts{};
        int consumed = 0;
        // The return value counts the six numbers but not %n. If matching stops early, consumed
        // keeps its 0.
        const int fields =
            std::sscanf(current.c_str(), "%d/%d/%d  %d:%d:%d%n", &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed);
        EXPECT_EQ(fields, 6) << current;
        char stamp[64];
        // Writing the numbers out again checks the exact form, which sscanf is too lenient for: it
        // reads 01/05 as 1 and 5, and its blank matches any run of white space. A leading zero or
        // a single space in the log then differs from this text.
        std::snprintf(stamp, sizeof(stamp), "%d/%d/%d  %d:%d:%d", parts.tm_mon, parts.tm_mday,
                      parts.tm_year, parts.tm_hour, parts.tm_min, parts.tm_sec);
        EXPECT_EQ(current.substr(0, static_cast<size_t>(consumed)), stamp);
        // A tm counts months from 0 and years from 1900, so 3/5/2024 becomes month 2 and year 124.
        // timegm then takes the fields as UTC, where mktime would apply the local zone.
        parts.tm_mon -= 1;
        parts.tm_year -= 1900;
        const std::time_t when = timegm(&parts);
        EXPECT_GE(when, mStart) << current;
        EXPECT_LE(when, NowSeconds()) << current;
        stampLength = static_cast<size_t>(consumed);
        result += '@';
      }
      // Appends what follows the stamp; on a record's second line stampLength is 0 and the line is
      // taken whole.
      result.append(current, stampLength, std::string::npos);
    }
    return result;
  }
  // The expected record for a file that was made smaller. The blank before the first newline and
  // the five spaces of indent belong to the format; an unchanged record is indented by four.
  std::string Changed(const std::string& inName, const char* inSecondLine) const {
    return "@ File: \"" + Files() + "/" + inName + "\" \n     " + inSecondLine + "\n";
  }
  std::string Unchanged(const std::string& inName) const {
    return "@ File: \"" + Files() + "/" + inName + "\" \n    File Unchanged.\n";
  }
  bool LogExists() const { return std::filesystem::exists(LogPath()); }

  // The clock the log reads (std::time may lag it by a tick, across a second).
  static std::time_t NowSeconds() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  }
  // Set when the fixture is constructed, before the test body runs, so that no stamp written by
  // the test can be earlier.
  const std::time_t mStart = NowSeconds();
  RecordingUI mUI;
  std::vector<std::string> mEngineCalls;
  // Keyed by bare file name, so files of the same name in different folders get the same answer.
  // The 64-bit value has room for every 32-bit size as well as for negated error codes.
  std::map<std::string, int64_t> mOutcomes;
  // Lets a test act on the driver in the middle of a run, for example to cancel it or to queue
  // another path.
  std::function<void(const std::string&)> mDuringEngine;
};

using Names = std::vector<std::string>;

// A driver adds what it did to the totals as they are stored when it ends:
// what another driver (another program) added while it ran stays.
TEST_F(BrainTest, TotalsKeepWhatAnotherDriverAddedMeanwhile) {
  Store(kPrefBytesSaved, 82);
  Store(kPrefFilesProcessed, 1);
  mOutcomes["a.gif"] = 7;
  mOutcomes["b.gif"] = 4;
  auto first = NewBrain();  // loads 82 / 1
  {
    // The inner scope ends the second driver, and with it stores its totals, while the first one
    // still holds the 82 and 1 it loaded.
    auto second = NewBrain();
    RunOver(*second, {"a.gif"});
  }
  EXPECT_EQ(Stored(kPrefBytesSaved), 85);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 2);
  // The second driver saved 10 - 7 = 3 bytes, which gives 85 and 2 files. The first saves 10 - 4 =
  // 6 and must arrive at 91 and 3; adding to the values it loaded would give 88 and 2 and lose the
  // other driver's work.
  RunOver(*first, {"b.gif"});
  first.reset();
  EXPECT_EQ(Stored(kPrefBytesSaved), 91);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 3);
}

TEST_F(BrainTest, EqualPathsQueueOnceAndOnlyByteEqualPathsAreEqual) {
  const struct {
    Names mAdded;
    Names mProcessed;
  } cases[] = {
      {{"a.gif", "a.gif"}, {"a.gif"}},
      {{"A.gif", "a.gif"}, {"A.gif", "a.gif"}},
      {{"a.gif", "b.gif", "a.gif", "b.gif"}, {"a.gif", "b.gif"}},
  };
  for (const auto& c : cases) {
    // The call list belongs to the fixture and would otherwise still hold the previous case's
    // names.
    mEngineCalls.clear();
    auto brain = NewBrain();
    RunOver(*brain, c.mAdded);
    EXPECT_EQ(mEngineCalls, c.mProcessed) << c.mAdded.size();
  }
}

TEST_F(BrainTest, APathTakenOutForProcessingQueuesAgain) {
  auto brain = NewBrain();
  const std::string a = MakeFile("a.gif", 10);
  mDuringEngine = [&](const std::string&) {
    // Queues the path again during the first call alone, as doing so in every call would keep the
    // run going for ever. By then the path has left the queue, so the rule against equal paths
    // does not turn it away.
    if (mEngineCalls.size() == 1) brain->AddPath(a.c_str());
  };
  brain->AddPath(a.c_str());
  brain->Run();
  EXPECT_EQ(mEngineCalls, (Names{"a.gif", "a.gif"}));
}

TEST_F(BrainTest, OnlyNamesEndingInGifAreProcessedAndBackupsNever) {
  auto brain = NewBrain();
  // The last three letters decide, in either case and without a dot: bannerGIF and gif qualify,
  // while the backups end in BAK or bak.
  RunOver(*brain, {"photo.GIF", "photo.gif.BAK", "photo.jpg", "photo.gif", "bannerGIF", "gif",
                   "photo.gif.bak"});
  EXPECT_EQ(mEngineCalls, (Names{"photo.GIF", "photo.gif", "bannerGIF", "gif"}));
  EXPECT_EQ(mUI.mResultPaths.size(), 4u);
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "4 Files processed to date.");
  EXPECT_EQ(LogWithoutStamps(), Unchanged("photo.GIF") + Unchanged("photo.gif") +
                                    Unchanged("bannerGIF") + Unchanged("gif"));
  brain.reset();
  EXPECT_EQ(Stored(kPrefFilesProcessed), 4);
}

TEST_F(BrainTest, AnEmptyGifIsCountedButNeitherOptimisedNorLogged) {
  auto brain = NewBrain();
  // The size of 0 has to be given, because RunOver() otherwise makes files of 10 bytes.
  RunOver(*brain, {"empty.gif"}, 0);
  EXPECT_TRUE(mEngineCalls.empty());
  EXPECT_FALSE(LogExists());
  ASSERT_EQ(mUI.mResults.size(), 1u);
  EXPECT_EQ(mUI.mResults[0].mStatus, TwOutcome::kUnreadable);
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "1 Files processed to date.");
  // The count goes up, but no size text is sent for an empty file.
  EXPECT_EQ(mUI.mTexts.count(kIdFileSize), 0u);
}

TEST_F(BrainTest, AnEngineErrorSkipsOnlyThatFile) {
  // The error strikes the middle file, so the test shows both that the earlier result stands and
  // that the run goes on.
  mOutcomes = {{"a.gif", 900}, {"b.gif", -km_DiskFullErr}, {"c.gif", 800}};
  auto brain = NewBrain();
  RunOver(*brain, {"a.gif", "b.gif", "c.gif"}, 1000);
  EXPECT_EQ(mEngineCalls, (Names{"a.gif", "b.gif", "c.gif"}));
  EXPECT_EQ(LogWithoutStamps(), Changed("a.gif", "100 bytes saved (1000 - 900) 10.0%") +
                                    Changed("c.gif", "200 bytes saved (1000 - 800) 20.0%"));
  ASSERT_EQ(mUI.mResults.size(), 3u);
  EXPECT_EQ(mUI.mResults[1].mStatus, TwOutcome::kFailed);
  EXPECT_EQ(mUI.mResults[1].mError, km_DiskFullErr);
  EXPECT_EQ(mUI.mResults[1].mOldSize, 1000u);
  EXPECT_TRUE(mUI.mMessages.empty());
  // The failed file counts as processed but adds nothing to the savings, which are 100 + 200 =
  // 300.
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "3 Files processed to date.");
  EXPECT_EQ(mUI.mTexts[kIdBatchSaved], "300 bytes saved");
}

TEST_F(BrainTest, FilesLeftAsTheyWereAreReportedWithWhatKeptThem) {
  // Whatever kept a file as it was, the log has its unchanged record and the
  // figures stay; the report says why, one file at a time or several.
  const auto left = [](TwOutcome inOutcome, int32_t inError, uint64_t inPixels = 0,
                       uint64_t inMaxPixels = 0) {
    TwResult result;
    result.mOutcome = inOutcome;
    // Equal to the size the files are made with, so old and new size must both be reported as
    // 1000.
    result.mSize = 1000;
    result.mError = inError;
    result.mPixels = inPixels;
    result.mMaxPixels = inMaxPixels;
    return result;
  };
  // The map is ordered by name, which fixes the order of queueing and with it the order of the log
  // records expected below. f.gif comes last, so its text is the one left in the window.
  const std::map<std::string, TwResult> outcomes = {
      {"a.gif", left(TwOutcome::kUnreadable, km_BadFormatErr)},
      {"b.gif", left(TwOutcome::kTooLarge, km_NoErr, 500, 400)},
      {"c.gif", left(TwOutcome::kOutOfMemory, km_MemoryErr)},
      {"d.gif", left(TwOutcome::kUnchanged, km_NoErr)},
      {"e.gif", left(TwOutcome::kBusy, km_NoErr)},
      {"f.gif", left(TwOutcome::kAlreadyOptimised, km_NoErr)},
  };
  const MizerEngine engine = [&](const TwFile& inFile, uint32_t, const TwContext&) {
    return outcomes.at(std::filesystem::path(inFile.mPath).filename());
  };
  for (const uint32_t jobs : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    // The log is appended to, so the records of the first round must go before the second is
    // compared.
    std::filesystem::remove(LogPath());
    RecordingUI ui;
    {
      MizerBrain brain(ui, MizerPrefs(), engine);
      brain.SetJobs(jobs);
      for (const auto& [name, result] : outcomes) brain.AddPath(MakeFile(name, 1000).c_str());
      brain.Run();
    }
    ASSERT_EQ(ui.mResults.size(), outcomes.size());
    for (size_t i = 0; i < ui.mResults.size(); ++i) {
      const MizerFileResult& reported = ui.mResults[i];
      // The expected outcome is looked up by the reported path, not by position, so these checks
      // do not depend on the order in which the files finish.
      const TwResult& expected = outcomes.at(std::filesystem::path(ui.mResultPaths[i]).filename());
      EXPECT_EQ(reported.mStatus, expected.mOutcome) << i;
      EXPECT_EQ(reported.mError, expected.mError) << i;
      EXPECT_EQ(reported.mMeasured.mPixels, expected.mPixels) << i;
      EXPECT_EQ(reported.mMeasured.mMaxPixels, expected.mMaxPixels) << i;
      EXPECT_EQ(reported.mOldSize, 1000u) << i;
      EXPECT_EQ(reported.mNewSize, 1000u) << i;
    }
    EXPECT_EQ(LogWithoutStamps(), Unchanged("a.gif") + Unchanged("b.gif") + Unchanged("c.gif") +
                                      Unchanged("d.gif") + Unchanged("e.gif") + Unchanged("f.gif"));
    // The run's end counts each file once and names those not optimised.
    ASSERT_EQ(ui.mRunEnds.size(), 1u);
    const MizerRunEnd& end = ui.mRunEnds[0];
    // The six files fall into five counts: a.gif is unreadable, b.gif (too large) and c.gif (out
    // of memory) both count as failed, e.gif (busy) as left, d.gif as unchanged and f.gif as
    // already optimised.
    EXPECT_EQ(end.mUnreadable, 1u);
    EXPECT_EQ(end.mFailed, 2u);
    EXPECT_EQ(end.mLeft, 1u);
    EXPECT_EQ(end.mUnchanged, 1u);
    EXPECT_EQ(end.mAlreadyOptimised, 1u);
    EXPECT_FALSE(end.mCancelled);
    // d.gif and f.gif are missing from this list: a file that has nothing more to give is not one
    // that was kept from being optimised.
    EXPECT_EQ(end.mNotOptimised,
              (std::vector<std::string>{Files() + "/a.gif", Files() + "/b.gif", Files() + "/c.gif",
                                        Files() + "/e.gif"}));
    // A file Trimwise wrote already says so in the window.
    EXPECT_EQ(ui.mTexts[kIdFileSaved], "already optimised");
    EXPECT_EQ(ui.mTexts[kIdBatchSaved], "0 bytes saved");
  }
}

TEST_F(BrainTest, CancelDuringAFileFinishesItAndDropsTheRest) {
  mOutcomes = {{"a.gif", 900}};
  auto brain = NewBrain();
  mDuringEngine = [&](const std::string&) { brain->Cancel(); };
  RunOver(*brain, {"a.gif", "b.gif", "c.gif"}, 1000);
  EXPECT_EQ(mEngineCalls, (Names{"a.gif"}));
  EXPECT_EQ(LogWithoutStamps(), Changed("a.gif", "100 bytes saved (1000 - 900) 10.0%"));
  EXPECT_EQ(brain->CountQueuedGIFs(), 0u);
  EXPECT_FALSE(brain->IsBusy());
  for (const int id : {kIdPauseButton, kIdCancelButton, kIdMenuPause, kIdMenuCancel}) {
    EXPECT_FALSE(mUI.mEnabled[id]) << id;
  }
  // With the queue empty this run does nothing, which shows that the dropped files do not come
  // back.
  brain->Run();
  EXPECT_EQ(mEngineCalls.size(), 1u);

  mDuringEngine = nullptr;  // the next run starts afresh
  RunOver(*brain, {"b.gif"});
  EXPECT_EQ(mEngineCalls, (Names{"a.gif", "b.gif"}));
}

TEST_F(BrainTest, CancelBeforeTheEngineCallSkipsThatFileToo) {
  auto brain = NewBrain();
  // Here the request comes while the interface handles its messages, before the engine has been
  // called, so not even the first file is finished.
  mUI.mOnPump = [&] { brain->Cancel(); };
  RunOver(*brain, {"a.gif", "b.gif"});
  EXPECT_TRUE(mEngineCalls.empty());
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(mUI.mResults.empty());
  // The file was already counted when the request was noticed, hence 1 although no result was
  // reported.
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "1 Files processed to date.");
  EXPECT_EQ(brain->CountQueuedGIFs(), 0u);
}

TEST_F(BrainTest, LogRecordsOfTwoRunsFollowEachOther) {
  mOutcomes = {{"a.gif", 900}, {"b.gif", 2}};
  auto brain = NewBrain();
  // Made before RunOver(), which leaves existing files alone, so that this one has 3 bytes: saving
  // 1 of 3 gives the 33.3% below.
  MakeFile("b.gif", 3);
  RunOver(*brain, {"a.gif", "b.gif", "c.gif"}, 1000);
  // The log is closed between runs, and the next run has to open it again and add to its end.
  EXPECT_FALSE(brain->GetLog().IsOpen());
  RunOver(*brain, {"a.gif"});
  EXPECT_EQ(LogWithoutStamps(), Changed("a.gif", "100 bytes saved (1000 - 900) 10.0%") +
                                    Changed("b.gif", "1 bytes saved (3 - 2) 33.3%") +
                                    Unchanged("c.gif") +
                                    Changed("a.gif", "100 bytes saved (1000 - 900) 10.0%"));
}

TEST_F(BrainTest, LogAndLogAllDecideWhichRecordsAreWritten) {
  mOutcomes = {{"small.gif", 900}};
  const struct {
    // When absent, the setting is not stored and the default applies; the first case shows that
    // both kinds of record are written then.
    int64_t mLog;  // -1: absent
    int64_t mLogAll;
    Names mFiles;
    bool mChanged;    // a record for small.gif
    bool mUnchanged;  // a record for same.gif
  } cases[] = {
      {-1, -1, {"small.gif", "same.gif"}, true, true},
      {1, 0, {"small.gif", "same.gif"}, true, false},
      {-1, 0, {"same.gif"}, false, false},
      {0, 1, {"small.gif", "same.gif"}, false, false},
  };
  for (const auto& c : cases) {
    // Settings and log of the previous case would otherwise carry over, and a value meant to be
    // absent would still be stored.
    std::filesystem::remove_all(mRoot + "/config");
    std::filesystem::remove_all(mRoot + "/etc");
    std::filesystem::remove_all(mRoot + "/data");
    if (c.mLog >= 0) Store(kPrefLog, static_cast<uint32_t>(c.mLog));
    if (c.mLogAll >= 0) Store(kPrefLogAll, static_cast<uint32_t>(c.mLogAll));
    auto brain = NewBrain();
    RunOver(*brain, c.mFiles, 1000);
    const std::string what =
        "LOG " + std::to_string(c.mLog) + " LOGALL " + std::to_string(c.mLogAll);
    // With nothing to record, not even an empty log file may appear. The last case also shows that
    // LOG 0 outweighs LOGALL 1.
    if (!c.mChanged && !c.mUnchanged) {
      EXPECT_FALSE(LogExists()) << what;
      continue;
    }
    EXPECT_EQ(LogWithoutStamps(),
              (c.mChanged ? Changed("small.gif", "100 bytes saved (1000 - 900) 10.0%") : "") +
                  (c.mUnchanged ? Unchanged("same.gif") : ""))
        << what;
  }
}

TEST_F(BrainTest, ProgressTextsFollowEachFile) {
  Store(kPrefBytesSaved, 5000);
  Store(kPrefFilesProcessed, 7);
  mOutcomes = {{"a.gif", 900}};
  auto brain = NewBrain();
  // Each entry is a control's id and the text sent to it. The driver sends the stored totals and
  // the empty batch as soon as it is constructed, before any run.
  EXPECT_EQ(mUI.mTextLog, (Names{"1016=7 Files processed to date.", "1019=5000 bytes saved",
                                 "1018=0 bytes saved", "1022=0.0%"}));
  mUI.mTextLog.clear();
  std::map<int, bool> enabledDuringRun;
  // Takes a copy inside the call, since the buttons are greyed again by the time the run returns.
  mDuringEngine = [&](const std::string&) { enabledDuringRun = mUI.mEnabled; };
  RunOver(*brain, {"a.gif"}, 1000);
  const std::string path = Files() + "/a.gif";
  ASSERT_GE(path.size(), 30u);
  // A long path is shown by its end: three dots and the last 28 characters, 31 in all. The check
  // before makes sure that the path is long enough to be cut.
  const std::string shown = "..." + path.substr(path.size() - 28);
  // The order counts as well as the texts. The row for this file is reset and the file counted
  // before its name appears; the savings follow after the engine has answered, with 5000 + 100 =
  // 5100 to date.
  EXPECT_EQ(mUI.mTextLog,
            (Names{"1017=Processing File", "1020=0.0%", "1016=8 Files processed to date.",
                   "1013=" + shown, "1015=1000 bytes unoptimized", "1017=100 bytes saved",
                   "1020=10.0%", "1018=100 bytes saved", "1022=10.0%", "1019=5100 bytes saved"}));
  for (const int id : {kIdPauseButton, kIdCancelButton, kIdMenuPause, kIdMenuCancel}) {
    EXPECT_TRUE(enabledDuringRun[id]) << id;
    EXPECT_FALSE(mUI.mEnabled[id]) << id;
  }

  // A file left as it was keeps "Processing File" and adds nothing.
  mUI.mTextLog.clear();
  RunOver(*brain, {"b.gif"}, 400);
  EXPECT_EQ(mUI.mTexts[kIdFileSaved], "Processing File");
  EXPECT_EQ(mUI.mTexts[kIdFilePercent], "0.0%");
  EXPECT_EQ(mUI.mTexts[kIdBatchSaved], "100 bytes saved");
  EXPECT_EQ(mUI.mTexts[kIdDateSaved], "5100 bytes saved");
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "9 Files processed to date.");
  EXPECT_EQ(mUI.mTexts.count(kIdDatePercent), 0u);

  // The batch covers every run since the start.
  mOutcomes["c.gif"] = 800;
  RunOver(*brain, {"c.gif"}, 1000);
  EXPECT_EQ(mUI.mTexts[kIdBatchSaved], "300 bytes saved");
  // 300 bytes of the 2000 in a.gif and c.gif make 15.0%. The 400 bytes of the unchanged b.gif are
  // left out; with them it would be 300 of 2400, or 12.5%.
  EXPECT_EQ(mUI.mTexts[kIdBatchPercent], "15.0%");
}

TEST_F(BrainTest, TotalsSurviveARestart) {
  mOutcomes = {{"a.gif", 900}};
  auto brain = NewBrain();
  EXPECT_EQ(mUI.mTexts[kIdDateSaved], "0 bytes saved");
  RunOver(*brain, {"a.gif", "b.gif"}, 1000);
  brain.reset();
  EXPECT_EQ(Stored(kPrefBytesSaved), 100);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 2);

  // Cleared so that the texts checked next can only come from the new driver.
  mUI.mTexts.clear();
  brain = NewBrain();
  EXPECT_EQ(mUI.mTexts[kIdFilesToDate], "2 Files processed to date.");
  EXPECT_EQ(mUI.mTexts[kIdDateSaved], "100 bytes saved");
  EXPECT_EQ(mUI.mTexts[kIdBatchSaved], "0 bytes saved");
  EXPECT_EQ(mUI.mTexts[kIdBatchPercent], "0.0%");
  RunOver(*brain, {"a.gif"});
  brain.reset();
  EXPECT_EQ(Stored(kPrefBytesSaved), 200);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 3);
}

TEST_F(BrainTest, WithoutAProgressDisplayTheTotalsStillCount) {
  // An interface without a progress display. No texts are sent and the buttons are not touched,
  // but the menu items are still switched and the results still reported.
  RecordingUI bare(false);
  mOutcomes = {{"a.gif", 900}};
  auto brain = std::make_unique<MizerBrain>(bare, MizerPrefs(), Engine());
  RunOver(*brain, {"a.gif", "b.gif"}, 1000);
  brain.reset();
  EXPECT_TRUE(bare.mTextLog.empty());
  EXPECT_EQ(bare.mEnabled.count(kIdPauseButton), 0u);
  EXPECT_EQ(bare.mEnabled.count(kIdMenuPause), 1u);
  EXPECT_EQ(bare.mResults.size(), 2u);
  EXPECT_EQ(Stored(kPrefBytesSaved), 100);
  EXPECT_EQ(Stored(kPrefFilesProcessed), 2);
}

TEST_F(BrainTest, PathsAddedDuringARunJoinIt) {
  auto brain = NewBrain();
  const std::string b = MakeFile("b.gif", 10);
  mDuringEngine = [&](const std::string& inName) {
    // The condition on the name keeps b.gif from queueing itself again when its own turn comes.
    if (inName == "a.gif") brain->AddPath(b.c_str());
  };
  RunOver(*brain, {"a.gif"});
  EXPECT_EQ(mEngineCalls, (Names{"a.gif", "b.gif"}));
}

// The status line counts the files found so far, those that join the run
// during it too, and ends with the run's result; the next run counts afresh.
TEST_F(BrainTest, TheStatusLineCountsTheFilesFoundAndEndsWithTheResult) {
  auto brain = NewBrain();
  const std::string c = MakeFile("c.gif", 10);
  mOutcomes = {{"a.gif", 900}};
  mDuringEngine = [&](const std::string& inName) {
    if (inName == "a.gif") brain->AddPath(c.c_str());
  };
  RunOver(*brain, {"a.gif", "b.gif", "notes.txt"}, 1000);
  // notes.txt is not counted, so the run starts with 2 files; c.gif joins while a.gif is in the
  // engine and makes it 3.
  EXPECT_EQ(mUI.mStatuses, (Names{"File 1 of 2", "File 2 of 3", "File 3 of 3",
                                  "Done: 1 made smaller, 2 unchanged; 100 bytes saved"}));
  mUI.mStatuses.clear();
  mDuringEngine = nullptr;
  RunOver(*brain, {"d.gif"});
  EXPECT_EQ(mUI.mStatuses,
            (Names{"File 1 of 1", "Done: 0 made smaller, 1 unchanged; 0 bytes saved"}));
}

TEST_F(BrainTest, ACloseRequestEndsTheLoopAtTheNextIdleTick) {
  auto brain = NewBrain();
  MakeFile("a.gif", 10);
  brain->AddPath((Files() + "/a.gif").c_str());
  // Asked for before the run, so the file already waiting must not be started.
  brain->RequestQuit();
  brain->Run();
  EXPECT_EQ(mUI.mLoopEnds, 1);
  EXPECT_TRUE(mEngineCalls.empty());

  // During a run: the file in progress is finished, the rest dropped.
  auto second = NewBrain();
  mDuringEngine = [&](const std::string&) { second->RequestQuit(); };
  RunOver(*second, {"b.gif", "c.gif"});
  EXPECT_EQ(mEngineCalls, (Names{"b.gif"}));
  // Still the one from the first driver: a run that was working when the request came stops its
  // work but does not yet end the loop. The next call, with nothing left to do, ends it.
  EXPECT_EQ(mUI.mLoopEnds, 1);
  second->Run();
  EXPECT_EQ(mUI.mLoopEnds, 2);
}

TEST_F(BrainTest, ALogThatCannotBeOpenedIsReportedForEveryRecord) {
  // A regular file takes the place of the data folder, so no folder can be made below it and
  // opening the log fails with "Not a directory".
  MakeFile("not-a-folder", 1);
  setenv("XDG_DATA_HOME", (Files() + "/not-a-folder").c_str(), 1);
  auto brain = NewBrain();
  RunOver(*brain, {"a.gif", "b.gif"});
  // The files are processed all the same, and each of the two failed records brings its own
  // message.
  EXPECT_EQ(mEngineCalls.size(), 2u);
  const std::string message = "Log open error|Unable to open log file at: " + Files() +
                              "/not-a-folder/Tanager/TWIZLog.TXT, error Not a directory|E";
  EXPECT_EQ(mUI.mMessages, (Names{message, message}));
}

TEST_F(BrainTest, ClearLogEmptiesOrCreatesTheLog) {
  auto brain = NewBrain();
  // No log exists yet, so this call has to create one; the call after the run empties a log that
  // has content.
  brain->GetLog().ClearLog();
  ASSERT_TRUE(LogExists());
  EXPECT_EQ(ReadText(LogPath()), "");
  RunOver(*brain, {"a.gif"});
  EXPECT_NE(ReadText(LogPath()), "");
  brain->GetLog().ClearLog();
  EXPECT_EQ(ReadText(LogPath()), "");
}

TEST_F(BrainTest, PauseShowsTheModalMessage) {
  auto brain = NewBrain();
  brain->Pause();
  EXPECT_EQ(mUI.mMessages, (Names{"OPERATION PAUSED|Click 'OK' to continue..."}));
}

TEST_F(BrainTest, AddFolderQueuesTheRegularFilesOfOneLevel) {
  for (const char* name : {"a.gif", "b.GIF", "notes.txt", ".hidden.gif", "x.gif", "x.gif.BAK"}) {
    MakeFile(name, 10);
  }
  // A folder whose name ends in gif must be neither queued itself nor searched for the GIF inside
  // it.
  std::filesystem::create_directories(Files() + "/sub.gif");
  MakeFile("sub.gif/c.gif", 10);
  auto brain = NewBrain();
  const std::string folder = Files() + "/";
  brain->AddFolder(folder.c_str());
  // The second call finds the same paths again and adds nothing, so the count stays at 4.
  brain->AddFolder(folder.c_str());
  EXPECT_EQ(brain->CountQueuedGIFs(), 4u);
  brain->Run();
  // Compared as a set because a folder lists its entries in no fixed order. The size check after
  // it rules out repeats that the set would hide.
  EXPECT_EQ(std::set<std::string>(mEngineCalls.begin(), mEngineCalls.end()),
            (std::set<std::string>{"a.gif", "b.GIF", ".hidden.gif", "x.gif"}));
  EXPECT_EQ(mEngineCalls.size(), 4u);
  for (const std::string& path : mUI.mResultPaths) {
    EXPECT_EQ(path.substr(0, folder.size()), folder);
  }
}

TEST_F(BrainTest, AddFolderOfAFileNameQueuesThatFile) {
  MakeFile("a.gif", 10);
  std::filesystem::create_directories(Files() + "/pics");
  const std::string here = std::filesystem::current_path();
  // The relative names below are resolved against the current folder. It belongs to the whole
  // process, so it is put back before the results are checked and later tests start where they
  // expect to.
  ASSERT_EQ(chdir(Files().c_str()), 0);
  auto brain = NewBrain();
  for (const char* path : {"a.gif", "pics", "missing/", "missing.gif", ""}) brain->AddFolder(path);
  brain->AddFolder((Files() + "/a.gif").c_str());
  brain->Run();
  ASSERT_EQ(chdir(here.c_str()), 0);
  // The bare name is reported with ./ in front and the full path as given. The two name one file
  // but differ in their bytes, so it is processed twice. The folder named without a closing slash,
  // the missing names and the empty string add nothing.
  EXPECT_EQ(mUI.mResultPaths, (Names{"./a.gif", Files() + "/a.gif"}));
}

TEST_F(BrainTest, TheEngineBacksUpAndCropsWithTheDriversSettings) {
  const std::string gif = MakeFile("a.gif", 10);
  // What the engine is handed, asked inside the call as the optimiser asks:
  // backup made, cropping allowed, the pixel limit.
  std::vector<std::tuple<bool, bool, uint64_t>> seen;
  const MizerEngine engine = [&](const TwFile& inFile, uint32_t inSize,
                                 const TwContext& inContext) {
    // A backup left by an earlier call would make the check below succeed without a new one.
    std::filesystem::remove(inFile.mPath + ".BAK");
    const std::string bytes = ReadText(inFile.mPath.c_str());
    inContext.mMakeBackup(inFile, reinterpret_cast<const uint8_t*>(bytes.data()),
                          uint32_t(bytes.size()));
    // Cropping and the pixel limit are functions asked at the time of the call, not values fixed
    // when the driver was made. The second entry depends on this: the same driver must see the
    // limit stored between its two runs.
    seen.emplace_back(std::filesystem::exists(inFile.mPath + ".BAK"), inContext.mAllowCrop(),
                      inContext.mMaxPixels());
    return SizedResult(inSize, inSize);
  };
  {
    // The stored settings: backups on, no cropping, the default limit.
    MizerBrain brain(mUI, MizerPrefs(), engine);
    brain.AddPath(gif.c_str());
    brain.Run();
    Store(kPrefMaxPixels, 1234);  // read at each file
    brain.AddPath(gif.c_str());
    brain.Run();
  }
  MizerPrefs prefs;
  // Overrides take precedence over what is stored: the limit is 99 in the last entry although 1234
  // is still in the settings.
  prefs.SetOverride(kPrefBackup.mName, 0);
  prefs.SetOverride(kPrefAllowCrop.mName, 1);
  prefs.SetOverride(kPrefMaxPixels.mName, 99);
  {
    MizerBrain brain(mUI, prefs, engine);
    brain.AddPath(gif.c_str());
    brain.Run();
  }
  EXPECT_EQ(seen, (std::vector<std::tuple<bool, bool, uint64_t>>{
                      {true, false, kTwDefaultMaxPixels}, {true, false, 1234}, {false, true, 99}}));
}

}  // namespace

namespace {

TEST_F(BrainTest, TheOptimiserOverRealFilesAgreesWithTheDisk) {
  const std::string commented = MakeFileWith("commented.gif", CommentedGif(600));
  const std::string animation = Files() + "/animation.gif";
  std::filesystem::copy_file(TRIMWISE_CORPUS "/conformance/animation.gif", animation);
  const std::string notGif = MakeFileWith("text.gif", "plain text");
  // The contents are kept from before the run, to be compared afterwards with the backups and with
  // the files left alone.
  const std::map<std::string, std::string> before = {{commented, ReadText(commented)},
                                                     {animation, ReadText(animation)},
                                                     {notGif, ReadText(notGif)}};
  MizerBrain brain(mUI, MizerPrefs(), OptimizeGIF);
  for (const auto& [path, bytes] : before) brain.AddPath(path.c_str());
  brain.Run();

  ASSERT_EQ(mUI.mResults.size(), 3u);
  uint32_t saved = 0;
  std::map<std::string, TwOutcome> status;
  std::map<std::string, int32_t> error;
  for (size_t i = 0; i < mUI.mResults.size(); ++i) {
    const MizerFileResult& result = mUI.mResults[i];
    const std::string& path = mUI.mResultPaths[i];
    status[path] = result.mStatus;
    error[path] = result.mError;
    EXPECT_EQ(result.mOldSize, before.at(path).size()) << path;
    // The reported size must be the one the file now has on disk, whether or not it was replaced.
    EXPECT_EQ(result.mNewSize, GetFileSize(PlaceOf(path))) << path;
    if (result.mStatus == TwOutcome::kSmaller) {
      saved += result.mOldSize - result.mNewSize;
      EXPECT_EQ(ReadText(path + ".BAK"), before.at(path)) << path;
      // An independent reader has to accept the new file. The test needs gifsicle on the search
      // path and fails without it.
      EXPECT_EQ(std::system(("gifsicle --info '" + path + "' > /dev/null").c_str()), 0) << path;
    } else {
      // The loop lets either GIF come out smaller or unchanged. That commented.gif really shrinks
      // is demanded after the loop, while animation.gif is held to neither.
      EXPECT_EQ(result.mStatus, path == notGif ? TwOutcome::kUnreadable : TwOutcome::kUnchanged)
          << path;
      EXPECT_EQ(ReadText(path), before.at(path)) << path;
      EXPECT_FALSE(std::filesystem::exists(path + ".BAK")) << path;
    }
  }
  EXPECT_EQ(status[commented], TwOutcome::kSmaller);  // its comment is gone
  EXPECT_EQ(status[notGif], TwOutcome::kUnreadable);  // told by the reader, left as it is
  EXPECT_EQ(error[notGif], km_WrongFileTypeErr);
  // The batch total must equal the sum of the differences between the reported sizes.
  EXPECT_EQ(mUI.mTexts[kIdBatchSaved], std::to_string(saved) + " bytes saved");
}

}  // namespace
