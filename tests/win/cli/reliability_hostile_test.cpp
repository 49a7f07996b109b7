// Hostile input through trimwise-cli: damaged and fuzzer-found files are left
// exactly as they were, a huge declared screen and frames far apart on it
// cost only what the frames cover, frames are refused when their data cannot fill them, and files
// above the pixel limit or beyond the memory at hand are failures left as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_file.h"
#include "gif_test_support.h"
#include "indexed_image_helpers.h"
#include "mizer_test_env.h"
#include "mizerprefs.h"
#include "reliability_support.h"

namespace fs = std::filesystem;

namespace {

using HostileInputTest = MizerTestEnv;

// The conformance cases that expect no frame at all are damaged files, except
// plain-text, whose sound image follows a text block that browsers draw.
bool IsDamagedConformanceCase(const fs::path& inGif) {
  if (inGif.stem() == "plain-text") return false;
  fs::path conf = inGif;
  conf.replace_extension(".conf");
  std::ifstream in(conf);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frames =", 0) == 0) return line.find_first_not_of(' ', 8) == std::string::npos;
  }
  return false;
}

std::vector<fs::path> HostileFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(TRIMWISE_CORPUS "/malformed")) {
    // waves.gif is the folder's one sound animation.
    if (entry.path().extension() == ".gif" && entry.path().filename() != "waves.gif") {
      files.push_back(entry.path());
    }
  }
  for (const auto& entry : fs::directory_iterator(TRIMWISE_CORPUS "/conformance")) {
    if (entry.path().extension() == ".gif" && IsDamagedConformanceCase(entry.path())) {
      files.push_back(entry.path());
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(TRIMWISE_TEST_DATA "/fuzz")) {
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  }
  return files;
}

TEST_F(HostileInputTest, DamagedFilesAreLeftByteForByteWithNoBackupOrTemporary) {
  const std::vector<fs::path> hostile = HostileFiles();
  ASSERT_GT(hostile.size(), 250u);  // the corpus is where the test expects it
  for (const fs::path& source : hostile) {
    const fs::path copy =
        Files() + "/" + source.parent_path().filename().string() + "-" + source.filename().string();
    fs::copy_file(source, copy);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
  }
  const auto before = FolderContents(Files());

  const ProgramResult result = RunCli({"--log-all", Files() + "/"}, mRoot + "/cli");
  // 0 when every file loaded and stayed, 2 when some were reported as failed;
  // never a crash or a sanitizer report.
  EXPECT_TRUE(result.mStatus == 0 || result.mStatus == 2) << result.mStatus << result.mErr;
  const auto after = FolderContents(Files());
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name << " is gone";
    EXPECT_TRUE(found->second == bytes) << name << " was changed";
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_EQ(before.count(name), 1u) << name << " was left behind";
  }
}

// A GIF89a with the given screen whose frames, all 1x1 and inside 1000x1000,
// clear to background and restore to the previous state in turn; a comment
// makes sure the optimiser rewrites it.
std::string SmallFramesOnScreen(uint16_t inScreen) {
  auto word = [](uint32_t inValue) {
    return std::string{char(inValue & 0xFF), char(inValue >> 8)};
  };
  std::string gif = "GIF89a" + word(inScreen) + word(inScreen) + std::string("\x80\x00\x00", 3);
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
  gif += "\x21\xfe\x20" + std::string(32, 'c') + std::string(1, '\0');
  auto frame = [&](uint32_t inAt, uint32_t inDisposal) {
    gif +=
        std::string("\x21\xf9\x04", 3) + char(inDisposal << 2) + std::string("\x0a\x00\x00\x00", 4);
    gif += "\x2c" + word(inAt) + word(inAt) + word(1) + word(1) + std::string(1, '\0');
    gif += std::string("\x02\x02\x4c\x01\x00", 5);  // one pixel of colour 1
  };
  frame(0, 1);
  frame(999, 1);
  for (uint32_t i = 0; i < 60; ++i) frame(i * 16, i % 2 == 0 ? 2 : 3);
  return gif + ";";
}

TEST_F(HostileInputTest, HugeScreenCostsWhatItsFramesCover) {
  const std::string small = MakeFileWith("small.gif", SmallFramesOnScreen(1000));
  const std::string huge = MakeFileWith("huge.gif", SmallFramesOnScreen(65535));
  const ProgramResult smallRun = RunCli({"--no-backup", small}, mRoot + "/small");
  const ProgramResult hugeRun = RunCli({"--no-backup", huge}, mRoot + "/huge");
  ASSERT_EQ(smallRun.mStatus, 0) << smallRun.mErr;
  ASSERT_EQ(hugeRun.mStatus, 0) << hugeRun.mErr;

  // The same result but for the screen size in the header.
  std::string smallOut = ReadText(small);
  std::string hugeOut = ReadText(huge);
  ASSERT_LT(hugeOut.size(), SmallFramesOnScreen(65535).size());
  ASSERT_EQ(smallOut.size(), hugeOut.size());
  EXPECT_EQ(hugeOut.substr(6, 4), std::string(4, '\xff'));
  smallOut.replace(6, 4, 4, '\xff');
  EXPECT_TRUE(smallOut == hugeOut);
  // A model of the whole 65535x65535 screen would take gigabytes.
  EXPECT_LT(hugeRun.mMaxRssKb, 512 * 1024);
}

// Sixteen frames of 1 x 65535 in stripes of two colours, spread evenly
// across a screen inWidth wide (each column beside the next on a screen 16
// wide), keeping, restoring to background and restoring to the previous
// state in turn; a comment makes sure the optimiser rewrites the file.
std::string ColumnFrames(const std::string& inPath, uint16_t inWidth) {
  std::vector<FrameSpec> frames;
  for (uint32_t i = 0; i < 16; ++i) {
    FrameSpec frame{};
    frame.left = uint16_t(i * (inWidth - 1u) / 15);
    frame.width = 1;
    frame.height = 65535;
    for (uint32_t y = 0; y < 65535; ++y)
      frame.pixels.push_back(uint8_t((y / (64 + 16 * i) + i) % 2));
    frame.disposal = 1 + i % 3;
    frames.push_back(frame);
  }
  LoadedGIF gif = MakeGIF(inWidth, 65535, frames);
  auto comment = std::make_unique<LmGIFComment>();
  const std::string text(200, 'c');
  comment->SetText(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  gif.mGlobal->AppendComment(comment.release());
  SaveGIF(inPath, gif);
  return inPath;
}

TEST_F(HostileInputTest, FramesFarApartOnAHugeScreenCostWhatTheyCover) {
  // On a 65535 x 65535 screen, what the frames cover is 1,048,560 pixels;
  // the rectangle around them is the whole screen, and a model of it took
  // 7.9 GB.
  const std::string near = ColumnFrames(Files() + "/near.gif", 16);
  const std::string far = ColumnFrames(Files() + "/far.gif", 65535);
  const uint64_t farSize = std::filesystem::file_size(far);
#if defined(__SANITIZE_ADDRESS__)
  // No address-space limit there: allocations above 32 MB are refused.
  const auto limitMemory = [] {
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=32", 1);
  };
#else
  const auto limitMemory = [] {
    const struct rlimit limit = {160u << 20, 160u << 20};
    setrlimit(RLIMIT_AS, &limit);
  };
#endif
  const ProgramResult nearRun = RunCli({"--jobs", "1", "--no-backup", near}, mRoot + "/near");
  const ProgramResult farRun = RunCli({"--jobs", "1", "--no-backup", far}, mRoot + "/far",
                                      uid_t(-1), kTrimwiseCli, limitMemory);
  ASSERT_EQ(nearRun.mStatus, 0) << nearRun.mErr;
  ASSERT_EQ(farRun.mStatus, 0) << farRun.mErr;
  ASSERT_LT(std::filesystem::file_size(far), farSize);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(farRun.mMaxRssKb, 64 * 1024);
#endif

  // The same result but for the places of the frames and the screen's width.
  const LoadedGIF nearOut = LoadGIF(near);
  const LoadedGIF farOut = LoadGIF(far);
  EXPECT_EQ(farOut.mWidth, 65535);
  EXPECT_EQ(farOut.mHeight, nearOut.mHeight);
  EXPECT_EQ(ColorsOf(farOut.mGlobal->mColorTable), ColorsOf(nearOut.mGlobal->mColorTable));
  ASSERT_EQ(farOut.mImages.size(), nearOut.mImages.size());
  for (size_t i = 0; i < nearOut.mImages.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const LmGIFFrameInfo& n = nearOut.Info(i);
    const LmGIFFrameInfo& f = farOut.Info(i);
    EXPECT_EQ(f.mLeft, n.mLeft * 65534 / 15);
    EXPECT_EQ(std::vector<uint32_t>({f.mTop, f.mWidth, f.mHeight, f.mDisposal, f.mTransparent,
                                     f.mTransparentIndex, f.mDelay, f.mHasColorTable}),
              std::vector<uint32_t>({n.mTop, n.mWidth, n.mHeight, n.mDisposal, n.mTransparent,
                                     n.mTransparentIndex, n.mDelay, n.mHasColorTable}));
    EXPECT_EQ(PixelsOf(*farOut.mImages[i]), PixelsOf(*nearOut.mImages[i]));
  }
}

}  // namespace

namespace {

std::string Text(const std::vector<uint8_t>& inBytes) {
  return std::string(inBytes.begin(), inBytes.end());
}

// inCount frames of inWidth x inHeight, each with inDataBytes bytes of LZW
// data (zero codes) after a control block with a delay.
std::string ZeroDataFrames(uint16_t inWidth, uint16_t inHeight, uint32_t inDataBytes, int inCount) {
  const std::string one = Text(ZeroDataGIF(inWidth, inHeight, inDataBytes));
  const std::string head = one.substr(0, 19);  // header, screen, two-entry table
  const std::string frame = std::string("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8) +
                            one.substr(19, one.size() - 20);  // up to the trailer
  std::string gif = head;
  for (int i = 0; i < inCount; ++i) gif += frame;
  return gif + ";";
}

// The JSON line trimwise-cli prints for a file left as it was because of
// inStatus, for inReason.
std::string FailureLine(const std::string& inPath, size_t inSize, const std::string& inStatus,
                        const std::string& inReason) {
  const std::string size = std::to_string(inSize);
  return "{\"schema\": 1, \"path\": \"" + inPath + "\", \"before\": " + size +
         ", \"after\": " + size + ", \"status\": \"" + inStatus + "\", \"reason\": \"" + inReason +
         "\"}\n";
}

TEST_F(HostileInputTest, FramesTheirDataCannotFillAreUnreadableBeforeTheyCostMemory) {
  // Once these took gigabytes each and were reported unchanged: one frame of
  // 65535 x 65535 declared with 6 bytes of data, 3,000 of 8192 x 8192 with 6
  // bytes each. A byte of LZW data fills at most 2,732 pixels.
  const std::string declared = MakeFileWith("declared.gif", ZeroDataFrames(65535, 65535, 6, 1));
  const std::string truncated = MakeFileWith("truncated.gif", ZeroDataFrames(8192, 8192, 6, 3000));
  const auto before = FolderContents(Files());
  const ProgramResult result =
      RunCli({"--json", "--jobs", "1", "--log-all", declared, truncated}, mRoot + "/cli");
  EXPECT_EQ(result.mStatus, 2) << result.mErr;
  EXPECT_EQ(result.mOut.substr(0, result.mOut.find("{\"schema\": 1, \"summary\"")),
            FailureLine(declared, before.at("declared.gif").size(), "unreadable",
                        "the image data is damaged") +
                FailureLine(truncated, before.at("truncated.gif").size(), "unreadable",
                            "the image data is damaged"));
  EXPECT_TRUE(FolderContents(Files()) == before);
  const std::string log = FileText(LogPath());
  EXPECT_NE(log.find(" File: \"" + truncated + "\" \n    File Unchanged.\n"), std::string::npos)
      << log;
}

TEST_F(HostileInputTest, FilesAboveThePixelLimitAreFailuresLeftAsTheyWere) {
  // 10,000 pixels, with data enough to fill them; and 16384 x 16385, just
  // above the default limit.
  const std::string small = MakeFileWith("small.gif", Text(ZeroDataGIF(100, 100, 4)));
  const std::string big = MakeFileWith("big.gif", Text(ZeroDataGIF(16384, 16385, 98300)));
  // What trimwise-cli says of inPath needing inPixels above inLimit.
  const auto tooLarge = [](const std::string& inPath, const char* inPixels, const char* inLimit) {
    return "trimwise-cli: " + inPath + ": " + inPixels +
           " decoded pixels would be needed; the limit is " + inLimit +
           "; use --max-pixels; left as it is\n";
  };
  const struct {
    std::vector<std::string> mArgs;
    int64_t mStored;  // MAXPIXELS in the store, -1: none
    int mStatus;
    std::string mErr;
  } cases[] = {
      {{"--max-pixels", "9999", small}, -1, 2, tooLarge(small, "10,000", "9,999")},
      {{small}, 9999, 2, tooLarge(small, "10,000", "9,999")},
      {{"--max-pixels", "10000", small}, 9999, 0, ""},
      {{big}, -1, 2, tooLarge(big, "268,451,840", "268,435,456")},
      {{"--max-pixels", "0", small}, -1, 1, ""},
      {{"--max-pixels", "4294967296", small}, -1, 1, ""},
  };
  const auto before = FolderContents(Files());
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& arg : c.mArgs) what += arg + " ";
    fs::remove_all(mRoot + "/config");  // both levels of the store
    fs::remove_all(mRoot + "/etc");
    if (c.mStored >= 0) Store(kPrefMaxPixels, uint32_t(c.mStored));
    const ProgramResult result = RunCli(c.mArgs, mRoot + "/cli");
    EXPECT_EQ(result.mStatus, c.mStatus) << what << result.mErr;
    if (c.mStatus != 1) {
      EXPECT_EQ(result.mErr, c.mErr) << what;
    }
    EXPECT_TRUE(FolderContents(Files()) == before) << what;
    EXPECT_EQ(Stored(kPrefMaxPixels), c.mStored) << what;  // an option changes no stored value
  }
  const ProgramResult json = RunCli({"--json", "--max-pixels", "9999", small}, mRoot + "/cli");
  EXPECT_EQ(json.mStatus, 2);
  EXPECT_EQ(json.mOut.substr(0, json.mOut.find("{\"schema\": 1, \"summary\"")),
            FailureLine(small, before.at("small.gif").size(), "too_large",
                        "10,000 decoded pixels would be needed; the limit is 9,999; "
                        "use --max-pixels"));
}

TEST_F(HostileInputTest, RunningOutOfMemoryIsAFailureNotUnchanged) {
  // 8192 x 8192 pixels are within the limit, but not within the memory the
  // program is given here: a sanitizer build refuses allocations above 32 MB,
  // any other build gets 160 MB of address space (and, with four jobs, too
  // little for any thread).
  const std::string gif = MakeFileWith("big.gif", Text(ZeroDataGIF(8192, 8192, 24600)));
  const std::string other = MakeFileWith("other.gif", OnePixelGif());
  const auto before = FolderContents(Files());
#if defined(__SANITIZE_ADDRESS__)
  const bool sanitized = true;
#else
  const bool sanitized = false;
#endif
  const auto limitMemory = [&](rlim_t inBytes) {
    return [=] {
      if (sanitized) {
        setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=32", 1);
      } else {
        const struct rlimit limit = {inBytes, inBytes};
        setrlimit(RLIMIT_AS, &limit);
      }
    };
  };
  const struct {
    const char* mJobs;
    rlim_t mAddressSpace;
  } cases[] = {{"1", 160u << 20}, {"4", 24u << 20}};
  for (const auto& c : cases) {
    if (sanitized && std::string(c.mJobs) != "1") continue;  // no address-space limit there
    SCOPED_TRACE(testing::Message() << c.mJobs << " jobs");
    fs::remove(LogPath());
    const ProgramResult result =
        RunCli({"--json", "--jobs", c.mJobs, "--log-all", gif, other}, mRoot + "/cli", uid_t(-1),
               kTrimwiseCli, limitMemory(c.mAddressSpace));
    EXPECT_EQ(result.mStatus, 2) << result.mErr;
    EXPECT_EQ(result.mOut.substr(0, result.mOut.find("\n") + 1),
              FailureLine(gif, before.at("big.gif").size(), "out_of_memory",
                          "not enough memory to optimise this file"));
    EXPECT_NE(result.mOut.find("\"path\": \"" + other + "\""), std::string::npos) << result.mOut;
    EXPECT_TRUE(FolderContents(Files()) == before);
    const std::string log = FileText(LogPath());
    EXPECT_NE(log.find(" File: \"" + gif + "\" \n    File Unchanged.\n"), std::string::npos) << log;
  }
}

}  // namespace
