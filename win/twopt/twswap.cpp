#include "twswap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "lmerrorcode.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"
#include "lmpostdither.h"
#include "twlzwcounter.h"
#include "twlzwmatch.h"

namespace {

// Above this, candidates x width x height, pairs are exchanged unmeasured.
constexpr float kSwapBudget = 24800000.0f;
// Images up to this many pixels keep a record of their code stream so that
// a trial can stop where it falls back into step with it (13 bytes a pixel
// at most); larger ones have only a few candidates within the budget.
constexpr uint32_t kRecordLimit = 1u << 20;

template <class T>
void SizeVector(std::vector<T>& ioVector, size_t inSize) {
  try {
    ioVector.resize(inSize);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

// An array whose elements are set before they are read.
template <class T>
std::unique_ptr<T[]> NewArray(size_t inSize) {
  try {
    return std::make_unique_for_overwrite<T[]>(inSize);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

// The rows of an image one after another.
std::vector<uint8_t> CopyRows(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                              uint32_t inRowBytes) {
  std::vector<uint8_t> rows;
  SizeVector(rows, size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    std::memcpy(&rows[size_t(y) * inWidth], inPixels + size_t(y) * inRowBytes, inWidth);
  }
  return rows;
}

// The bits that hold every pixel value.
uint32_t PixelBits(const uint8_t* inPixels, size_t inCount) {
  const uint8_t largest = inCount == 0 ? 0 : *std::max_element(inPixels, inPixels + inCount);
  return uint32_t(std::bit_width(largest));
}

// The measured search over one image.
//
// The pixels are copied in feeding order (rows one after another). A base
// counter has been fed every pixel before the candidate under trial; a trial
// copies its small state into a run, feeds the exchanged pair and what
// follows, and undoes afterwards the strings the run added to the base
// table.
//
// Two exact shortcuts keep runs short:
//
// The record holds, for the current pixels, where every string begins and
// the code that ends it. When a string of the run begins where string c of
// the record begins, the two dictionaries are compared string by string: the
// run's strings missing from the record (run-only) and the record's strings
// missing from the run (record-only). From there on, as long as the record's
// strings pass through no record-only string and the run could not extend a
// record string into a run-only one, the run makes exactly the record's
// strings, only numbered differently; their codes are counted without
// feeding. Where that stops holding, the run takes over the record's strings
// up to there and is fed again. Dictionaries that differ in many strings
// part again too soon for this to pay; their comparison waits for the
// record's next period.
//
// After a reset nothing of the past matters: the bits from a reset at
// position q to the end depend only on the pixels from q on, which later
// trials do not change. They are kept per position once known.
//
// What neither shortcut removes: an exchange that changes how the strings
// after it fall changes which strings the dictionary holds, and that in turn
// changes how later strings fall. The two dictionaries drift further apart
// string by string until the period ends, so a run is fed, at worst, to the
// end of its period, and after a reset at a position no earlier run reset at,
// period by period to the end of the image.
//
// Between trials: mPixels are the image's pixels with every kept exchange
// made and mBest is their estimate; the record (mStarts, mKeys, mCodes) holds
// their strings; mBase has been fed mPixels before mBasePos, and its table
// holds exactly its own strings; mSuffix holds, for the positions after the
// pair last tried, the bits from a reset there to the end, or kNone. The
// spare table, the matching and mResets hold nothing a trial reads before
// setting it.
class SwapSearch {
 public:
  // inCandidates: the candidates of the unchanged image (with no
  // transparent index), as y * width + x in scan order.
  SwapSearch(uint8_t* ioPixels, uint32_t inWidth, uint32_t inHeight, uint32_t inRowBytes,
             const LmColorTable& inTable, int32_t inTransparentIndex,
             std::vector<uint32_t> inCandidates);
  void Run();

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Bits counted by a run, and where it reset (kNone: it reached the end).
  struct Outcome {
    uint32_t bits;
    uint32_t resetAt;
  };
  // A place in the stream and the bits counted before it.
  struct Mark {
    uint32_t position;
    uint32_t bits;
  };

  // The comparison of a run's dictionary with the record's in one period.
  struct Matching {
    bool active = false;
    bool blocked = false;
    uint32_t period = 0;
    uint32_t shared = 0;         // codes below it are the same in both
    uint32_t checkedRun = 0;     // the run's codes below it have been added
    uint32_t checkedRecord = 0;  // the record's codes below it have been added
    LZWDictionaryMatch strings;
    // Whether a record string through a code meets a record-only string,
    // while the set of those is unchanged.
    uint32_t taintVersion = 0;
    uint32_t floor = 0;
    LZWCodeMap taint;      // 1: it does not, 2: it does
    uint16_t chain[4096];  // set before it is read
  };

  struct Work {
    explicit Work(uint32_t inPixelBits) : base(inPixelBits), spare(inPixelBits) {}
    LZWStringTable base;
    // The table of a run or the record after its first reset, and of the
    // counters of suffixes, which start where a run has stopped.
    LZWStringTable spare;
    Matching matching;
  };

  // True when the exchange is kept.
  bool Trial(uint32_t inX, uint32_t inY);
  // After an exchange kept at (inX, inY): the three pairs below it whose edge
  // test reads its pixels are tested again at their turn. (The next pair of
  // the row reads them too, but the exchange leaves it with equal left
  // neighbours, which no candidate has.)
  void RetestAround(uint32_t inX, uint32_t inY, size_t inFrom);
  // Records the current pixels from the base position on; returns the total.
  uint32_t Record();
  // The estimate with the pair at inPosition exchanged in mPixels.
  uint32_t Estimate(uint32_t inPosition);
  // The bits from a reset at inPosition to the end.
  uint32_t Suffix(uint32_t inPosition, uint32_t inAlignFrom);
  // Feeds ioCounter from inFrom, stopping at its first reset when the record
  // is kept. Strings may be matched with the record from inAlignFrom on;
  // codes below inShared are the base's own (0 when the run shares none).
  Outcome Simulate(LZWBitCounter& ioCounter, uint32_t inFrom, uint32_t inAlignFrom,
                   uint32_t inShared);
  // The run's string begins where record string inString begins. Returns
  // true with the outcome when the rest follows from the record; otherwise
  // ioString is where feeding goes on.
  bool FollowRecord(LZWBitCounter& ioCounter, uint32_t& ioString, uint32_t inShared,
                    Outcome* outOutcome);
  bool UpdateMatching(const LZWBitCounter& inCounter, uint32_t inString, uint32_t inShared);
  // Whether the run may make another string than record string inString.
  bool MayDiffer(uint32_t inString, uint32_t inPeriodStart);
  // Whether record string inString passes through a record-only string.
  bool PassesRecordOnly(uint32_t inString, uint32_t inPeriodStart);
  // The record's key of code inCode of the period that begins at string
  // inPeriodStart.
  uint32_t RecordKey(uint32_t inCode, uint32_t inPeriodStart) const {
    return mKeys[inPeriodStart + (inCode - mFirstFree)];
  }
  // The code that ends record string inString.
  uint32_t RecordEnd(uint32_t inString) const { return mKeys[inString] >> 8; }

  uint8_t* mImagePixels;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mRowBytes;
  uint32_t mCount;
  uint32_t mColorCount;
  std::vector<uint8_t> mPixels;
  std::unique_ptr<Work> mWork;
  LmDitherPairs mPairs;
  std::vector<uint32_t> mCandidates;
  std::vector<uint32_t> mRetest;  // positions to test beside the candidates, ascending
  LZWBitCounter mBase;
  uint32_t mBasePos;
  uint32_t mFirstFree;
  uint32_t mPeriod;  // strings per dictionary period
  uint32_t mBest;
  bool mUseRecord;
  std::unique_ptr<uint32_t[]> mStarts;  // where string k begins; mStarts[mCodes] = mCount
  // String k ends with code mKeys[k] >> 8, and the next string begins with
  // pixel mKeys[k] & 0xFF (0 for the last string): the key of the string that
  // k's end makes, in the pixels the record was made of.
  std::unique_ptr<uint32_t[]> mKeys;
  uint32_t mCodes;
  std::unique_ptr<uint32_t[]> mSuffix;  // bits from a reset at a position to the end, or kNone
  std::vector<Mark> mResets;            // of the record, or of a suffix being counted
  uint32_t mAlignBlockedUntil;
};

SwapSearch::SwapSearch(uint8_t* ioPixels, uint32_t inWidth, uint32_t inHeight, uint32_t inRowBytes,
                       const LmColorTable& inTable, int32_t inTransparentIndex,
                       std::vector<uint32_t> inCandidates)
    : mImagePixels(ioPixels),
      mWidth(inWidth),
      mHeight(inHeight),
      mRowBytes(inRowBytes),
      mCount(inWidth * inHeight),
      mColorCount(inTable.GetSize()),
      mPixels(CopyRows(ioPixels, inWidth, inHeight, inRowBytes)),
      mWork(LmNew<Work>(PixelBits(mPixels.data(), mPixels.size()))),
      mPairs(mPixels.data(), inWidth, inHeight, inWidth, inTable, inTransparentIndex),
      mCandidates(std::move(inCandidates)),
      mBase(inTable.GetSize(), &mWork->base),
      mBasePos(0),
      mFirstFree(mBase.GetFirstFree()),
      mPeriod(mBase.GetPeriodLength()),
      mBest(0),
      mUseRecord(mCount <= kRecordLimit),
      mCodes(0),
      mAlignBlockedUntil(0) {
  // The record reads pixel values as literal codes; values at or above the
  // clear code (an image whose pixels exceed its table) are estimated plainly.
  const uint32_t clearCode = mFirstFree - 2;
  for (uint8_t value : mPixels) {
    if (value >= clearCode) mUseRecord = false;
  }
  if (mUseRecord) {
    mStarts = NewArray<uint32_t>(size_t(mCount) + 1);
    mKeys = NewArray<uint32_t>(mCount);
    mSuffix = NewArray<uint32_t>(size_t(mCount) + 1);
    std::fill(mSuffix.get(), mSuffix.get() + mCount + 1, kNone);
    // Reserved once: a stream has at most one reset per period.
    SizeVector(mResets, mCount / mPeriod + 2);
    mResets.clear();
  }
}

void SwapSearch::Run() {
  mBest = mUseRecord ? Record() : Estimate(mCount);
  // Every pair is tested on the current pixels in scan order. Only the
  // unchanged image's candidates and the pairs a kept exchange reaches can
  // pass: the others read the same pixels as when they failed.
  size_t candidate = 0;
  size_t retest = 0;
  for (;;) {
    const bool fromCandidates = candidate < mCandidates.size();
    const bool fromRetest = retest < mRetest.size();
    if (!fromCandidates && !fromRetest) break;
    uint32_t position;
    if (fromRetest && (!fromCandidates || mRetest[retest] <= mCandidates[candidate])) {
      position = mRetest[retest++];
      if (fromCandidates && mCandidates[candidate] == position) ++candidate;
    } else {
      position = mCandidates[candidate++];
    }
    const uint32_t x = position % mWidth;
    const uint32_t y = position / mWidth;
    if (mPairs.IsCandidate(x, y) && Trial(x, y)) RetestAround(x, y, retest);
  }
  for (uint32_t y = 0; y < mHeight; ++y) {
    std::memcpy(mImagePixels + size_t(y) * mRowBytes, &mPixels[size_t(y) * mWidth], mWidth);
  }
}

void SwapSearch::RetestAround(uint32_t inX, uint32_t inY, size_t inFrom) {
  const uint32_t lastX = 1 + 2 * ((mWidth - 3) / 2 - 1);  // of the row's last pair
  const auto add = [&](uint32_t inPairX, uint32_t inPairY) {
    if (inPairX < 1 || inPairX > lastX || inPairY + 1 >= mHeight) return;
    const uint32_t position = inPairY * mWidth + inPairX;
    const auto at = std::lower_bound(mRetest.begin() + ptrdiff_t(inFrom), mRetest.end(), position);
    if (at == mRetest.end() || *at != position) mRetest.insert(at, position);
  };
  if (inX >= 3) add(inX - 2, inY + 1);
  add(inX, inY + 1);
  add(inX + 2, inY + 1);
}

bool SwapSearch::Trial(uint32_t inX, uint32_t inY) {
  const uint32_t position = inY * mWidth + inX;
  mBasePos =
      mBase.Feed(mPixels.data(), mBasePos, position, [](uint32_t, uint32_t, bool) { return true; });
  mPairs.Swap(inX, inY);
  const uint32_t estimate = Estimate(position);
  if (estimate < mBest) {
    mBest = estimate;
    if (mUseRecord) {
      const uint32_t recorded = Record();
      LmCheck(recorded == estimate);
    }
    return true;
  }
  mPairs.Swap(inX, inY);
  return false;
}

uint32_t SwapSearch::Record() {
  LZWBitCounter counter = mBase;
  counter.SetSpareTable(&mWork->spare);
  const uint32_t mark = mWork->base.GetCount();
  if (counter.GetPrefix() < 0) mStarts[0] = mBasePos;
  mResets.clear();
  counter.Feed(mPixels.data(), mBasePos, mCount,
               [this, &counter](uint32_t inCode, uint32_t inAt, bool inReset) {
                 const uint32_t k = counter.GetCodeCount() - 1;
                 mKeys[k] = LZWStringTable::Key(inCode, mPixels[inAt]);
                 mStarts[k + 1] = inAt;
                 if (inReset) mResets.push_back({inAt, counter.GetTotal()});
                 return true;
               });
  mCodes = counter.GetCodeCount() + 1;  // the pending string is the last
  mKeys[mCodes - 1] = LZWStringTable::Key(uint32_t(counter.GetPrefix()), 0);
  mStarts[mCodes] = mCount;
  const uint32_t total = counter.Finish();
  for (const Mark& reset : mResets) mSuffix[reset.position] = total - reset.bits;
  mWork->base.UndoTo(mark);
  return total;
}

uint32_t SwapSearch::Estimate(uint32_t inPosition) {
  LZWBitCounter counter = mBase;
  counter.SetSpareTable(&mWork->spare);
  const uint32_t mark = mWork->base.GetCount();
  const Outcome outcome = Simulate(counter, mBasePos, inPosition + 2, mBase.GetNextCode());
  uint32_t total = outcome.bits;
  if (outcome.resetAt != kNone) total += Suffix(outcome.resetAt, inPosition + 2);
  mWork->base.UndoTo(mark);
  return total;
}

uint32_t SwapSearch::Suffix(uint32_t inPosition, uint32_t inAlignFrom) {
  // Count period after period until a known suffix or the end; the marks
  // hold where each period begins and its own bits.
  mResets.clear();
  uint32_t position = inPosition;
  uint32_t tail = 0;
  for (;;) {
    if (position >= inAlignFrom && mSuffix[position] != kNone) {
      tail = mSuffix[position];
      break;
    }
    LZWBitCounter fresh(mColorCount, &mWork->spare);
    const Outcome outcome = Simulate(fresh, position, inAlignFrom, 0);
    mResets.push_back({position, outcome.bits});
    if (outcome.resetAt == kNone) break;
    position = outcome.resetAt;
  }
  while (!mResets.empty()) {
    const Mark period = mResets.back();
    mResets.pop_back();
    tail += period.bits;
    // Only suffixes of unchanged pixels stay true for later trials.
    if (period.position >= inAlignFrom) mSuffix[period.position] = tail;
  }
  return tail;
}

SwapSearch::Outcome SwapSearch::Simulate(LZWBitCounter& ioCounter, uint32_t inFrom,
                                         uint32_t inAlignFrom, uint32_t inShared) {
  if (!mUseRecord) {
    ioCounter.Feed(mPixels.data(), inFrom, mCount, [](uint32_t, uint32_t, bool) { return true; });
    return {ioCounter.Finish(), kNone};
  }
  Matching& matching = mWork->matching;
  matching.active = false;
  mAlignBlockedUntil = 0;
  const uint32_t* starts = mStarts.get();
  uint32_t string = uint32_t(std::lower_bound(starts, starts + mCodes, inFrom) - starts);
  enum { kFed, kReset, kAligned } stop;
  uint32_t stopAt = 0;
  uint32_t next = inFrom;
  for (;;) {
    stop = kFed;
    const uint32_t alignFrom = std::max(inAlignFrom, mAlignBlockedUntil);
    next = ioCounter.Feed(mPixels.data(), next, mCount, [&](uint32_t, uint32_t inAt, bool inReset) {
      if (inReset) {
        stop = kReset;
        stopAt = inAt;
        return false;
      }
      if (inAt < alignFrom) return true;
      while (starts[string] < inAt) ++string;
      if (starts[string] != inAt) return true;
      stop = kAligned;
      return false;
    });
    if (stop == kFed) return {ioCounter.Finish(), kNone};
    if (stop == kReset) return {ioCounter.GetTotal(), stopAt};
    Outcome outcome;
    if (FollowRecord(ioCounter, string, inShared, &outcome)) return outcome;
    next = starts[string] + 1;
  }
}

bool SwapSearch::FollowRecord(LZWBitCounter& ioCounter, uint32_t& ioString, uint32_t inShared,
                              Outcome* outOutcome) {
  const uint32_t c = ioString;
  if (!UpdateMatching(ioCounter, c, inShared)) return false;
  Matching& matching = mWork->matching;
  const uint32_t periodStart = matching.period * mPeriod;
  // The run resets before string runReset, the record before recordReset.
  const uint32_t runReset = c + (mPeriod - ioCounter.GetCodeCount() % mPeriod);
  const uint32_t recordReset = periodStart + mPeriod;
  const uint32_t limit = std::min({mCodes, runReset, recordReset});
  uint32_t k = c;
  while (k < limit && !MayDiffer(k, periodStart)) ++k;
  if (k == mCodes) {
    // The same strings to the end; the last one is the pending string.
    ioCounter.SkipStrings(k - c - 1);
    *outOutcome = {ioCounter.Finish(), kNone};
    return true;
  }
  if (k == runReset) {
    ioCounter.SkipStrings(k - c);
    *outOutcome = {ioCounter.GetTotal(), mStarts[k]};
    return true;
  }
  // A string that may differ, or the record resets and the run does not:
  // take over the record's strings before k (the run does not reset before
  // k, so their codes are counted together).
  LZWStringTable& table = *ioCounter.GetTable();
  const uint32_t firstRunCode = ioCounter.GetNextCode();
  table.ClearRowsBelow(firstRunCode + (k - c));
  for (uint32_t m = c; m < k; ++m) {
    const uint32_t runCode = firstRunCode + (m - c);
    table.Insert(matching.strings.RunCodeOf(RecordEnd(m)), mKeys[m] & 0xFF, runCode);
    matching.strings.PairNew(runCode, mFirstFree + (m - periodStart));
  }
  ioCounter.SkipStrings(k - c);
  ioCounter.BeginString(mPixels[mStarts[k]]);
  matching.checkedRun = ioCounter.GetNextCode();
  matching.checkedRecord = mFirstFree + (k - periodStart);
  ioString = k;
  return false;
}

bool SwapSearch::UpdateMatching(const LZWBitCounter& inCounter, uint32_t inString,
                                uint32_t inShared) {
  Matching& m = mWork->matching;
  const uint32_t period = inString / mPeriod;
  if (!m.active || m.period != period) {
    m.active = true;
    m.blocked = false;
    m.period = period;
    m.shared = (inShared != 0 && period == mBase.GetCodeCount() / mPeriod) ? inShared : mFirstFree;
    m.checkedRun = m.shared;
    m.checkedRecord = m.shared;
    m.strings.Start(mFirstFree, m.shared);
  }
  if (m.blocked) return false;
  const uint32_t periodStart = period * mPeriod;
  const uint32_t nextRun = inCounter.GetNextCode();
  const uint32_t nextRecord = mFirstFree + inString % mPeriod;
  bool fits = true;
  for (uint32_t code = m.checkedRecord; code < nextRecord && fits; ++code) {
    fits = m.strings.AddRecordCode(code, RecordKey(code, periodStart));
  }
  for (uint32_t code = m.checkedRun; code < nextRun && fits; ++code) {
    fits = m.strings.AddRunCode(code, inCounter.KeyOf(code));
  }
  if (!fits) {
    // Too far apart to compare cheaply: wait for the record's next period.
    m.blocked = true;
    const uint32_t nextPeriod = (period + 1) * mPeriod;
    mAlignBlockedUntil = nextPeriod < mCodes ? mStarts[nextPeriod] : mCount;
    return false;
  }
  m.checkedRecord = nextRecord;
  m.checkedRun = nextRun;
  if (m.taintVersion != m.strings.GetVersion()) {
    m.taint.ClearAll();
    m.taintVersion = m.strings.GetVersion();
  }
  // Codes below it are neither record-only nor pass through one.
  m.floor = std::max(mFirstFree, m.strings.GetRecordOnlyFloor());
  return true;
}

bool SwapSearch::MayDiffer(uint32_t inString, uint32_t inPeriodStart) {
  // Where the record's string ends, the run would go on through a string
  // only it holds.
  const Matching& m = mWork->matching;
  if (inString + 1 < mCodes && m.strings.RunHolds(mKeys[inString])) return true;
  return RecordEnd(inString) >= m.floor && PassesRecordOnly(inString, inPeriodStart);
}

bool SwapSearch::PassesRecordOnly(uint32_t inString, uint32_t inPeriodStart) {
  Matching& m = mWork->matching;
  // Walk up the record's prefixes to a known answer or to the first pixel.
  const uint32_t floor = m.floor;
  uint32_t depth = 0;
  uint32_t code = RecordEnd(inString);
  bool result = false;
  while (code >= floor) {
    if (const uint32_t known = m.taint.Get(code)) {
      result = known == 2;
      break;
    }
    m.chain[depth++] = uint16_t(code);
    if (m.strings.IsRecordOnly(code)) {
      result = true;
      break;
    }
    code = RecordEnd(inPeriodStart + (code - mFirstFree));
  }
  while (depth > 0) {
    const uint16_t known = m.chain[--depth];
    m.taint.Set(known, result ? 2 : 1);
  }
  return result;
}

// The candidates of the unchanged image with no transparent index, as
// y * width + x in scan order; false as soon as there are more than inLimit.
bool CollectCandidates(LmIndexedImage& inImage, float inLimit,
                       std::vector<uint32_t>* outPositions) {
  const uint32_t width = inImage.GetWidth();
  const LmPixelLock lock(inImage);
  LmDitherPairs pairs(lock.Pixels(), width, inImage.GetHeight(), inImage.GetRowBytes(),
                      inImage.GetColorTable());
  return pairs.ForEachCandidateWhile([&](uint32_t x, uint32_t y) {
    if (float(outPositions->size() + 1) > inLimit) return false;
    outPositions->push_back(y * width + x);
    return true;
  });
}

void SwapPairs(LmIndexedImage* ioImagePtr, int32_t inTransparentIndex) {
  if (!ioImagePtr) LmThrow(km_NilObjectErr);
  const uint32_t width = ioImagePtr->GetWidth();
  const uint32_t height = ioImagePtr->GetHeight();
  if (width < 5 || height < 2) return;
  // Counting stops where the candidates exceed the budget: every one is
  // then exchanged unmeasured.
  const float limit = (kSwapBudget / float(width)) / float(height);
  std::vector<uint32_t> candidates;
  bool measured;
  try {
    measured = CollectCandidates(*ioImagePtr, limit, &candidates);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  if (!measured) {
    if (inTransparentIndex < 0) {
      PostDither(ioImagePtr);
    } else {
      PostDither(ioImagePtr, uint8_t(inTransparentIndex));
    }
    return;
  }
  const LmColorTable& table = ioImagePtr->GetColorTable();
  if (candidates.empty()) {
    // Nothing to try, but the estimate's colour count must be valid.
    CodeSizeFor(table.GetSize());
    return;
  }
  const LmPixelLock lock(*ioImagePtr);
  SwapSearch search(lock.Pixels(), width, height, ioImagePtr->GetRowBytes(), table,
                    inTransparentIndex, std::move(candidates));
  search.Run();
}

}  // namespace

void SwapPixelPairs(LmIndexedImage* ioImagePtr) { SwapPairs(ioImagePtr, -1); }

void SwapPixelPairs(LmIndexedImage* ioImagePtr, uint8_t inTransparentIndex) {
  SwapPairs(ioImagePtr, inTransparentIndex);
}

uint32_t CountSwapCandidates(LmIndexedImage* inImage) {
  if (!inImage) LmThrow(km_NilObjectErr);
  if (inImage->GetWidth() < 5 || inImage->GetHeight() < 2) return 0;
  std::vector<uint32_t> candidates;
  try {
    CollectCandidates(*inImage, std::numeric_limits<float>::infinity(), &candidates);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return uint32_t(candidates.size());
}

uint32_t EstimateLZWBits(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                         uint32_t inRowBytes, uint32_t inColorCount, bool inInterlaced) {
  uint32_t bits = 0;
  for (uint32_t y = 0; y < inHeight; ++y) {
    bits = std::max(bits, PixelBits(inPixels + size_t(y) * inRowBytes, inWidth));
  }
  const std::unique_ptr<LZWStringTable> table(LmNew<LZWStringTable>(bits));
  LZWBitCounter counter(inColorCount, table.get());
  const auto feedRows = [&](uint32_t inFirst, uint32_t inStep) {
    for (uint32_t y = inFirst; y < inHeight; y += inStep) {
      counter.Feed(inPixels + size_t(y) * inRowBytes, inWidth);
    }
  };
  if (inInterlaced) {
    for (const LmInterlacePass& pass : km_InterlacePasses) feedRows(pass.mFirstRow, pass.mStep);
  } else {
    feedRows(0, 1);
  }
  return counter.Finish();
}
