// Pillow (python3-pil) as an independent GIF decoder for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A single-frame GIF around LZW data (minimum code size byte, sub-blocks,
// terminator) whose colour table maps index i to grey level i, so that the
// pixel values Pillow reports are the indices whatever mode it picks.
inline std::vector<uint8_t> GreyGIF(uint16_t inWidth, uint16_t inHeight, int inTableBits,
                                    const std::vector<uint8_t>& inLZWData) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&gif](uint16_t value) {
    gif.push_back(static_cast<uint8_t>(value));
    gif.push_back(static_cast<uint8_t>(value >> 8));
  };
  put16(inWidth);
  put16(inHeight);
  gif.push_back(static_cast<uint8_t>(0xF0 | (inTableBits - 1)));
  gif.push_back(0);
  gif.push_back(0);
  for (int i = 0; i < (1 << inTableBits); ++i) gif.insert(gif.end(), 3, static_cast<uint8_t>(i));
  gif.push_back(0x2C);
  put16(0);
  put16(0);
  put16(inWidth);
  put16(inHeight);
  gif.push_back(0);
  gif.insert(gif.end(), inLZWData.begin(), inLZWData.end());
  gif.push_back(0x3B);
  return gif;
}

inline std::vector<uint8_t> HexToBytes(const std::string& inHex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < inHex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(inHex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The first frame of each file as Pillow decodes it, one byte per pixel
// (palette index, or grey level for a greyscale palette).
inline std::vector<std::vector<uint8_t>> PillowPixels(const std::vector<std::string>& inPaths) {
  std::string command =
      "/usr/bin/python3 -c 'import sys\n"
      "from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  im = Image.open(p)\n"
      "  im.load()\n"
      "  im = im if im.mode in (\"P\", \"L\") else im.convert(\"L\")\n"
      "  print(im.tobytes().hex())\n'";
  for (const std::string& path : inPaths) command += " '" + path + "'";
  std::vector<std::vector<uint8_t>> frames;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run python3";
    return frames;
  }
  std::string line;
  int c;
  while ((c = std::fgetc(pipe)) != EOF) {
    if (c == '\n') {
      frames.push_back(HexToBytes(line));
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << "Pillow failed on one of the files";
  EXPECT_EQ(frames.size(), inPaths.size());
  return frames;
}
