// Hostile files: every file of the corpus's malformed folder is opened and
// each of its frames read on its own; each step either succeeds or raises
// one of the codes a damaged GIF stream gives, never anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gif_test_support.h"

namespace {

std::vector<std::string> MalformedFiles() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusPath("malformed"))) {
    if (entry.path().extension() == ".gif") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool IsStreamError(int32_t inCode) {
  return inCode == km_EndOfFileErr || inCode == km_BadFormatErr || inCode == km_BadVersionErr ||
         inCode == km_WrongFileTypeErr || inCode == km_MemoryErr;
}

class Malformed : public testing::TestWithParam<std::string> {};

TEST_P(Malformed, ReadsOrRaisesAStreamError) {
  LmGIFFile file;
  file.SetPath(GetParam().c_str());
  try {
    file.Open(km_ReadPerm);
  } catch (const LmErrorCode& error) {
    EXPECT_PRED1(IsStreamError, error.GetCode()) << "opening";
    return;
  }
  for (int32_t i = 0; i < file.GetNumberOfFrames(); ++i) {
    try {
      file.SeekFrame(i);
      delete file.ReadFrameInfo();
      std::unique_ptr<LmImage> image(file.ReadFrameImage());
      EXPECT_EQ(image->GetFrameInfo() != nullptr, true);
    } catch (const LmErrorCode& error) {
      EXPECT_PRED1(IsStreamError, error.GetCode()) << "frame " << i;
    }
  }
  file.Close();
}

INSTANTIATE_TEST_SUITE_P(Corpus, Malformed, testing::ValuesIn(MalformedFiles()),
                         [](const testing::TestParamInfo<std::string>& inInfo) {
                           std::string name = std::filesystem::path(inInfo.param).stem().string();
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
