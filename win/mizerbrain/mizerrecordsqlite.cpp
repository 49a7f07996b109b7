// The record of optimised files in SQLite: one table of (digest, size) pairs.
#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <vector>

#include "mizerrecord.h"
#include "pffile.h"
#include "pffolder.h"

namespace {

// Files written with the default quality are in "optimised", as they always
// were; those written with another one in "optimised_as", with its name.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS optimised ("
    " sha256 BLOB NOT NULL, size INTEGER NOT NULL, PRIMARY KEY (sha256, size)"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS optimised_as ("
    " sha256 BLOB NOT NULL, size INTEGER NOT NULL, quality TEXT NOT NULL,"
    " PRIMARY KEY (sha256, size, quality)"
    ") WITHOUT ROWID";
constexpr char kHolds[] = "SELECT 1 FROM optimised WHERE sha256 = ?1 AND size = ?2";
constexpr char kHoldsAs[] =
    "SELECT 1 FROM optimised_as WHERE sha256 = ?1 AND size = ?2 AND quality = ?3";
constexpr char kAdd[] = "INSERT OR IGNORE INTO optimised (sha256, size) VALUES (?1, ?2)";
constexpr char kAddAs[] =
    "INSERT OR IGNORE INTO optimised_as (sha256, size, quality) VALUES (?1, ?2, ?3)";

bool IsDefault(const std::string& inQuality) { return inQuality == kMizerRecordDefaultQuality; }
// How long a writer waits for another program's write to end: briefly for
// each file, and once, at the end of a run, for what a long write kept out.
constexpr int kBriefBusyMilliseconds = 250;
constexpr int kBusyMilliseconds = 10000;

// A database that exists but is not one, or whose pages are damaged.
bool IsDamage(int inCode) {
  const int primary = inCode & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

class SqliteRecord : public MizerRecord {
 public:
  explicit SqliteRecord(const MizerRecordWarning& inWarn) : mWarn(inWarn) {}
  ~SqliteRecord() override {
    if (!mPending.empty() && !Flush(kBusyMilliseconds)) {
      mWarn(std::to_string(mPending.size()) +
            " files optimised in this run could not be added to the record of optimised files, "
            "which another program kept busy");
    }
    sqlite3_finalize(mHolds);
    sqlite3_finalize(mHoldsAs);
    sqlite3_finalize(mAdd);
    sqlite3_finalize(mAddAs);
    sqlite3_close(mDb);
  }

  // The connection's result code of setting it up: SQLITE_OK when it is
  // ready for use.
  int Open(const std::string& inPath, bool inReadOnly) {
    const int flags =
        inReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int code = sqlite3_open_v2(inPath.c_str(), &mDb, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return code;
    sqlite3_busy_timeout(mDb, kBusyMilliseconds);
    mWait = kBusyMilliseconds;
    if (!inReadOnly) {
      code = Execute("PRAGMA journal_mode = WAL");
      if (code == SQLITE_OK) code = Execute("PRAGMA synchronous = NORMAL");
      if (code == SQLITE_OK) code = Execute(kSchema);
    }
    if (code == SQLITE_OK) code = CheckPages();
    if (code == SQLITE_OK) code = sqlite3_prepare_v2(mDb, kHolds, -1, &mHolds, nullptr);
    // A record written before qualities were kept has no entry of another.
    if (code == SQLITE_OK &&
        sqlite3_prepare_v2(mDb, kHoldsAs, -1, &mHoldsAs, nullptr) != SQLITE_OK && !inReadOnly) {
      code = sqlite3_errcode(mDb);
    }
    if (code == SQLITE_OK && !inReadOnly) {
      code = sqlite3_prepare_v2(mDb, kAdd, -1, &mAdd, nullptr);
      if (code == SQLITE_OK) code = sqlite3_prepare_v2(mDb, kAddAs, -1, &mAddAs, nullptr);
    }
    return code;
  }
  const char* Message() const { return sqlite3_errmsg(mDb); }

  bool HoldsAs(const MizerDigest& inDigest, uint32_t inSize,
               const std::string& inQuality) override {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (IsDefault(inQuality)) return Step(mHolds, inDigest, inSize, nullptr) == SQLITE_ROW;
    return mHoldsAs != nullptr && Step(mHoldsAs, inDigest, inSize, &inQuality) == SQLITE_ROW;
  }
  // An entry waits with those that another program's long write kept out,
  // and they go in together, in one transaction, once the record is free:
  // a busy record costs a run one brief wait, not one per file.
  bool AddAs(const MizerDigest& inDigest, uint32_t inSize, const std::string& inQuality) override {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mAdd == nullptr) return false;
    try {
      mPending.push_back({inDigest, inSize, inQuality});
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (Flush(mKeptOut ? 0 : kBriefBusyMilliseconds)) return true;
    if (mFailed) return false;
    if (!mKeptOut) {
      mKeptOut = true;
      mWarn(
          "the record of optimised files is busy (another program is writing to it); the "
          "files of this run go into it when it is free, at the latest at the end of the run");
    }
    return true;
  }

 private:
  // Writes the entries that wait, waiting at most inWaitMs for another
  // program's write; true when they are in. mFailed when the record refused
  // them for another reason than being busy.
  bool Flush(int inWaitMs) {
    if (inWaitMs != mWait) {
      sqlite3_busy_timeout(mDb, inWaitMs);
      mWait = inWaitMs;
    }
    int code = Execute("BEGIN IMMEDIATE");
    size_t done = 0;
    while (code == SQLITE_OK && done < mPending.size()) {
      const Entry& entry = mPending[done];
      code = IsDefault(entry.mQuality) ? Step(mAdd, entry.mDigest, entry.mSize, nullptr)
                                       : Step(mAddAs, entry.mDigest, entry.mSize, &entry.mQuality);
      if (code == SQLITE_DONE) {
        code = SQLITE_OK;
        ++done;
      }
    }
    if (code == SQLITE_OK) code = Execute("COMMIT");
    if (code == SQLITE_OK) {
      mPending.clear();
      return true;
    }
    if (sqlite3_get_autocommit(mDb) == 0) Execute("ROLLBACK");
    mFailed = (code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED;
    return false;
  }

  int Execute(const char* inSql) { return sqlite3_exec(mDb, inSql, nullptr, nullptr, nullptr); }

  // SQLITE_CORRUPT unless a quick check of every page says "ok".
  int CheckPages() {
    sqlite3_stmt* check = nullptr;
    int code = sqlite3_prepare_v2(mDb, "PRAGMA quick_check", -1, &check, nullptr);
    if (code == SQLITE_OK) {
      code = sqlite3_step(check);
      if (code == SQLITE_ROW) {
        const unsigned char* verdict = sqlite3_column_text(check, 0);
        code =
            verdict != nullptr && std::string_view(reinterpret_cast<const char*>(verdict)) == "ok"
                ? SQLITE_OK
                : SQLITE_CORRUPT;
      }
    }
    sqlite3_finalize(check);
    return code;
  }

  // inQuality: the third parameter, when the statement has one.
  static int Step(sqlite3_stmt* inStatement, const MizerDigest& inDigest, uint32_t inSize,
                  const std::string* inQuality) {
    sqlite3_bind_blob(inStatement, 1, inDigest.data(), int(inDigest.size()), SQLITE_STATIC);
    sqlite3_bind_int64(inStatement, 2, inSize);
    if (inQuality != nullptr) {
      sqlite3_bind_text(inStatement, 3, inQuality->c_str(), int(inQuality->size()), SQLITE_STATIC);
    }
    const int code = sqlite3_step(inStatement);
    sqlite3_reset(inStatement);
    sqlite3_clear_bindings(inStatement);
    return code;
  }

  const MizerRecordWarning mWarn;
  sqlite3* mDb = nullptr;
  sqlite3_stmt* mHolds = nullptr;
  sqlite3_stmt* mHoldsAs = nullptr;
  sqlite3_stmt* mAdd = nullptr;
  sqlite3_stmt* mAddAs = nullptr;
  int mWait = 0;  // the busy timeout set, in milliseconds
  struct Entry {
    MizerDigest mDigest;
    uint32_t mSize;
    std::string mQuality;
  };
  std::vector<Entry> mPending;  // entries not in the record yet
  bool mKeptOut = false;        // a long write of another program kept entries out
  bool mFailed = false;
  std::mutex mMutex;  // a statement is bound, stepped and reset by one thread at a time
};

// The database file and what SQLite keeps beside it.
void RemoveDatabase(const std::string& inPath) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    PfRemoveFile((inPath + suffix).c_str());
  }
}

}  // namespace

std::unique_ptr<MizerRecord> OpenSqliteRecord(const std::string& inPath, bool inReadOnly,
                                              const MizerRecordWarning& inWarn) {
  if (inReadOnly) {
    PfPlace place;
    if (PfPlaceOf(inPath.c_str(), &place) != 0 || !PfNameIsTaken(place)) return nullptr;
  }
  auto record = std::make_unique<SqliteRecord>(inWarn);
  int code = record->Open(inPath, inReadOnly);
  if (IsDamage(code) && !inReadOnly) {
    inWarn("the record of optimised files at " + inPath +
           " was damaged and has been started afresh");
    record.reset();
    RemoveDatabase(inPath);
    record = std::make_unique<SqliteRecord>(inWarn);
    code = record->Open(inPath, inReadOnly);
  }
  if (code == SQLITE_OK) return record;
  inWarn("the record of optimised files at " + inPath + " cannot be used (" + record->Message() +
         "); every file is optimised");
  return nullptr;
}
