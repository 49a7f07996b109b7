// The record of optimised files in SQLite: what goes in is found, by several
// threads at once and by a second connection; damage is started afresh once.
#include "mizerrecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pffolder.h"
#include "place_of.h"
#include "temp_dir.h"

namespace {

MizerDigest DigestOf(uint32_t inSeed) {
  MizerDigest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = uint8_t(inSeed * 131 + i * 7);
  return digest;
}

class RecordTest : public ::testing::Test {
 protected:
  std::unique_ptr<MizerRecord> Open(bool inReadOnly = false) {
    return OpenSqliteRecord(mPath, inReadOnly,
                            [this](const std::string& inText) { mWarnings.push_back(inText); });
  }

  TempDir mDir;
  const std::string mPath = mDir.File("optimised.sqlite3");
  std::vector<std::string> mWarnings;
};

TEST_F(RecordTest, WhatIsAddedIsHeldBySizeAndDigest) {
  std::unique_ptr<MizerRecord> record = Open();
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->Holds(DigestOf(1), 100));
  EXPECT_TRUE(record->Add(DigestOf(1), 100));
  EXPECT_TRUE(record->Add(DigestOf(1), 100));  // twice is once
  EXPECT_TRUE(record->Holds(DigestOf(1), 100));
  EXPECT_FALSE(record->Holds(DigestOf(1), 101));
  EXPECT_FALSE(record->Holds(DigestOf(2), 100));
  record.reset();
  // Kept across runs, and readable without writing.
  record = Open(true);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Holds(DigestOf(1), 100));
  EXPECT_FALSE(record->Add(DigestOf(3), 3));
  EXPECT_TRUE(mWarnings.empty());
}

TEST_F(RecordTest, AMissingRecordIsCreatedOnlyForWriting) {
  EXPECT_EQ(Open(true), nullptr);
  EXPECT_FALSE(PfNameIsTaken(PlaceOf(mPath)));
  EXPECT_NE(Open(), nullptr);
  EXPECT_TRUE(PfNameIsTaken(PlaceOf(mPath)));
  EXPECT_TRUE(mWarnings.empty());  // a first run has nothing to warn of
}

TEST_F(RecordTest, SeveralThreadsAndTwoConnectionsAtOnce) {
  std::unique_ptr<MizerRecord> first = Open();
  std::unique_ptr<MizerRecord> second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  constexpr uint32_t kPerThread = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 6; ++t) {
    MizerRecord* record = t % 2 == 0 ? first.get() : second.get();
    threads.emplace_back([record, t, &failures] {
      for (uint32_t i = 0; i < kPerThread; ++i) {
        const uint32_t seed = t * kPerThread + i;
        if (!record->Add(DigestOf(seed), seed) || !record->Holds(DigestOf(seed), seed)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (uint32_t seed = 0; seed < 6 * kPerThread; ++seed) {
    ASSERT_TRUE(second->Holds(DigestOf(seed), seed)) << seed;
  }
}

TEST_F(RecordTest, ADamagedRecordIsStartedAfreshWithOneWarning) {
  {
    std::unique_ptr<MizerRecord> record = Open();
    for (uint32_t seed = 0; seed < 500; ++seed) record->Add(DigestOf(seed), seed);
  }
  std::string bytes;
  {
    std::ifstream in(mPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t i = 4096; i < bytes.size(); i += 97) bytes[i] = char(bytes[i] ^ 0x5a);
  std::ofstream(mPath, std::ios::binary | std::ios::trunc) << bytes;

  std::unique_ptr<MizerRecord> record = Open();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(mWarnings.size(), 1u);
  EXPECT_EQ(mWarnings[0], "the record of optimised files at " + mPath +
                              " was damaged and has been started afresh");
  EXPECT_FALSE(record->Holds(DigestOf(7), 7));
  EXPECT_TRUE(record->Add(DigestOf(7), 7));
  record.reset();
  EXPECT_NE(Open(), nullptr);
  EXPECT_EQ(mWarnings.size(), 1u);  // the new record is sound
}

}  // namespace

namespace {

// Each quality keeps its own entries: bytes written losslessly are not known
// to a lossy run, nor the other way round; the default level's entries are
// the ones a record without qualities held.
TEST_F(RecordTest, EntriesAreHeldByTheQualityTheyWereWrittenWith) {
  std::unique_ptr<MizerRecord> record = Open();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->AddAs(DigestOf(3), 300, "lossless"));
  EXPECT_TRUE(record->AddAs(DigestOf(4), 400, kMizerRecordDefaultQuality));
  record.reset();
  record = Open(true);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->HoldsAs(DigestOf(3), 300, "lossless"));
  EXPECT_FALSE(record->Holds(DigestOf(3), 300));
  EXPECT_FALSE(record->HoldsAs(DigestOf(3), 300, "high"));
  EXPECT_TRUE(record->Holds(DigestOf(4), 400));
  EXPECT_FALSE(record->HoldsAs(DigestOf(4), 400, "lossless"));
}

}  // namespace
