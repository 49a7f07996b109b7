// Hostile input through trimwise-cli: damaged and fuzzer-found files are left
// exactly as they were, and a huge declared screen costs only what its frames
// cover.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mizer_test_env.h"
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

}  // namespace
