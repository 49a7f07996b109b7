// SHA-256 against the published test vectors and against sha256sum on files
// of every length around the block boundaries.
#include "mizersha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

std::string Hex(const MizerDigest& inDigest) {
  std::string text;
  char digits[3];
  for (const uint8_t byte : inDigest) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

std::string Sha(const std::string& inText) {
  return Hex(MizerSha256(reinterpret_cast<const uint8_t*>(inText.data()), inText.size()));
}

TEST(Sha256Test, PublishedVectors) {
  const struct {
    std::string mText;
    const char* mDigest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha(c.mText), c.mDigest) << c.mText.size() << " bytes";
  }
}

TEST(Sha256Test, AgreesWithSha256sum) {
  TempDir dir;
  std::mt19937 random(15);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 130; ++length) lengths.push_back(length);
  for (const size_t length : {1000u, 4095u, 4096u, 4097u, 65536u + 55u}) lengths.push_back(length);
  std::string list;
  std::vector<std::string> expected;
  for (const size_t length : lengths) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    const std::string file = dir.File(std::to_string(length));
    std::ofstream(file, std::ios::binary) << bytes;
    list += " '" + file + "'";
    expected.push_back(Sha(bytes));
  }
  const std::string sums = dir.File("sums");
  ASSERT_EQ(std::system(("sha256sum" + list + " > '" + sums + "'").c_str()), 0);
  std::ifstream in(sums);
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string digest, name;
    ASSERT_TRUE(in >> digest >> name);
    EXPECT_EQ(expected[i], digest) << lengths[i] << " bytes";
  }
}

}  // namespace
