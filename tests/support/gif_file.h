// A whole GIF file read into memory through LmGIFFile and written back, for
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lmgiffile.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"

// Every image of a GIF file with its frame record, and the file's global info.
struct LoadedGIF {
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::unique_ptr<LmGIFGlobalInfo> mGlobal;
  std::vector<std::unique_ptr<LmIndexedImage>> mImages;

  const LmGIFFrameInfo& Info(size_t inIndex) const {
    return *static_cast<const LmGIFFrameInfo*>(mImages[inIndex]->GetFrameInfo());
  }
};

// Raises the LmErrorCode of the first failure.
inline LoadedGIF LoadGIF(const std::string& inPath) {
  LoadedGIF loaded;
  LmGIFFile file;
  file.SetPath(inPath.c_str());
  file.Open(km_ReadPerm);
  loaded.mWidth = file.GetScreenWidth();
  loaded.mHeight = file.GetScreenHeight();
  loaded.mGlobal.reset(static_cast<LmGIFGlobalInfo*>(file.GetGlobalInfo()));
  for (int32_t i = 0; i < file.GetNumberOfFrames(); ++i) {
    loaded.mImages.emplace_back(static_cast<LmIndexedImage*>(file.ReadNextImage()));
  }
  file.Close();
  return loaded;
}

// Writes every image with its own frame record; inPerm may add km_CountOnlyPerm.
// Returns the number of bytes written.
inline int32_t SaveGIF(const std::string& inPath, const LoadedGIF& inGIF,
                       uint16_t inPerm = km_WritePerm) {
  LmGIFFile file;
  file.SetPath(inPath.c_str());
  file.SetScreenSize(inGIF.mWidth, inGIF.mHeight);
  file.SetGlobalInfo(inGIF.mGlobal->Clone());
  file.SetNumberOfFrames(static_cast<int32_t>(inGIF.mImages.size()));
  file.Open(inPerm);
  for (const auto& image : inGIF.mImages) file.WriteImage(image.get(), image->GetFrameInfo());
  file.Close();
  return static_cast<int32_t>(file.GetByteCount());
}
