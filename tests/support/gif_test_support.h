// Test helpers around LmGIFFile: a whole file read into memory and written
// back (gif_file.h), the browser's composition of its frames, Pillow's view
// of a file, and the conformance cases of the sample corpus.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gif_file.h"
#include "indexed_image_helpers.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmindexedimage.h"
#include "temp_dir.h"

// The error LoadGIF raises, or one of code km_NoErr.
inline LmErrorCode LoadError(const std::string& inPath) {
  try {
    LoadGIF(inPath);
  } catch (const LmErrorCode& error) {
    return error;
  }
  return LmErrorCode();
}

// The error code LoadGIF raises, or km_NoErr.
inline int32_t LoadErrorCode(const std::string& inPath) { return LoadError(inPath).GetCode(); }

using RGBAImage = std::vector<uint8_t>;

// The screen after each image as a browser shows it: the canvas starts
// transparent, disposal 2 clears the image's rectangle to transparent after
// it was shown, disposal 3 puts back the canvas from before it.
inline std::vector<RGBAImage> Composite(const LoadedGIF& inGIF) {
  if (inGIF.mImages.empty()) return {};
  const size_t width = static_cast<size_t>(inGIF.mWidth);
  RGBAImage canvas(width * static_cast<size_t>(inGIF.mHeight) * 4, 0);
  std::vector<RGBAImage> shown;
  for (size_t i = 0; i < inGIF.mImages.size(); ++i) {
    const LmIndexedImage& image = *inGIF.mImages[i];
    const LmGIFFrameInfo& info = inGIF.Info(i);
    const RGBAImage before = canvas;
    const std::vector<uint8_t> pixels = PixelsOf(image);
    for (size_t y = 0; y < info.mHeight; ++y) {
      for (size_t x = 0; x < info.mWidth; ++x) {
        const uint8_t pixel = pixels[y * info.mWidth + x];
        if (info.mTransparent && pixel == info.mTransparentIndex) continue;
        const LmRGBColor color = image.GetColorTable().GetColor(pixel);
        uint8_t* out = &canvas[((info.mTop + y) * width + info.mLeft + x) * 4];
        out[0] = color.red;
        out[1] = color.green;
        out[2] = color.blue;
        out[3] = 255;
      }
    }
    shown.push_back(canvas);
    if (info.mDisposal == km_DisposalBackground) {
      for (size_t y = 0; y < info.mHeight; ++y) {
        std::fill_n(&canvas[((info.mTop + y) * width + info.mLeft) * 4], info.mWidth * 4u, 0);
      }
    } else if (info.mDisposal == km_DisposalPrevious) {
      canvas = before;
    }
  }
  return shown;
}

// Pillow's frames of a file, each as screen-sized RGBA; false when Pillow
// cannot read the file.
inline bool PillowFrames(const std::string& inPath, const std::string& inScratch,
                         std::vector<RGBAImage>* outFrames) {
  static const char kScript[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "with open(sys.argv[2], 'wb') as out:\n"
      "    n = 0\n"
      "    try:\n"
      "        while True:\n"
      "            im.seek(n)\n"
      "            out.write(im.convert('RGBA').tobytes())\n"
      "            n += 1\n"
      "    except EOFError:\n"
      "        pass\n"
      "print(n, im.size[0], im.size[1])\n";
  const std::string script = inScratch + "_frames.py";
  std::ofstream(script) << kScript;
  const std::string dump = inScratch + ".rgba";
  const std::string command =
      "/usr/bin/python3 -I '" + script + "' '" + inPath + "' '" + dump + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  size_t count = 0, width = 0, height = 0;
  const bool parsed = std::fscanf(pipe, "%zu %zu %zu", &count, &width, &height) == 3;
  if (::pclose(pipe) != 0 || !parsed) return false;
  const std::vector<uint8_t> bytes = ReadFileBytes(dump);
  const size_t frameBytes = width * height * 4;
  if (bytes.size() != count * frameBytes) return false;
  outFrames->clear();
  for (size_t i = 0; i < count; ++i) {
    outFrames->emplace_back(bytes.begin() + static_cast<ptrdiff_t>(i * frameBytes),
                            bytes.begin() + static_cast<ptrdiff_t>((i + 1) * frameBytes));
  }
  return true;
}

// A GIF89a of one inWidth x inHeight frame over a two-entry table whose LZW
// data (minimum code size 2) is inDataBytes zero bytes: pixels 0 as far as
// the data goes, 0 after.
inline std::vector<uint8_t> ZeroDataGIF(uint16_t inWidth, uint16_t inHeight, uint32_t inDataBytes) {
  const uint8_t w0 = uint8_t(inWidth), w1 = uint8_t(inWidth >> 8);
  const uint8_t h0 = uint8_t(inHeight), h1 = uint8_t(inHeight >> 8);
  std::vector<uint8_t> gif = {'G', 'I',  'F',  '8',  '9',  'a', w0, w1, h0, h1, 0x80, 0,  0,  0, 0,
                              0,   0xFF, 0xFF, 0xFF, 0x2C, 0,   0,  0,  0,  w0, w1,   h0, h1, 0, 2};
  for (uint32_t left = inDataBytes; left > 0;) {
    const uint32_t block = std::min<uint32_t>(left, 255);
    gif.push_back(uint8_t(block));
    gif.insert(gif.end(), block, 0);
    left -= block;
  }
  gif.insert(gif.end(), {0, 0x3B});
  return gif;
}

inline std::string CorpusPath(const std::string& inRelative) {
  return std::string(TRIMWISE_CORPUS) + "/" + inRelative;
}

// The names listed in the conformance suite's TESTS file.
inline std::vector<std::string> ConformanceCaseNames() {
  std::vector<std::string> names;
  std::ifstream in(CorpusPath("conformance/TESTS"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// One case of the conformance suite: the [section] key = value pairs of its
// .conf file.
class ConformanceCase {
 public:
  explicit ConformanceCase(const std::string& inName) {
    std::ifstream in(CorpusPath("conformance/" + inName + ".conf"));
    std::string section;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '[') {
        section = line.substr(1, line.find(']') - 1);
        continue;
      }
      const size_t equals = line.find(" = ");
      if (equals == std::string::npos) {
        // A key with an empty value ("frames = ").
        const size_t bare = line.find(" =");
        if (bare != std::string::npos) mValues[section][line.substr(0, bare)] = "";
        continue;
      }
      mValues[section][line.substr(0, equals)] = line.substr(equals + 3);
    }
  }

  bool Has(const std::string& inSection, const std::string& inKey) const {
    auto found = mValues.find(inSection);
    return found != mValues.end() && found->second.count(inKey) != 0;
  }
  std::string Get(const std::string& inSection, const std::string& inKey) const {
    return Has(inSection, inKey) ? mValues.at(inSection).at(inKey) : std::string();
  }
  std::string GIFPath() const { return CorpusPath("conformance/" + Get("config", "input")); }
  std::vector<std::string> Frames() const {
    std::vector<std::string> frames;
    std::stringstream list(Get("config", "frames"));
    for (std::string frame; std::getline(list, frame, ',');) {
      if (!frame.empty()) frames.push_back(frame);
    }
    return frames;
  }
  RGBAImage FramePixels(const std::string& inFrame) const {
    return ReadFileBytes(CorpusPath("conformance/" + Get(inFrame, "pixels")));
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> mValues;
};
