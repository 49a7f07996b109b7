// Opens the input as a GIF file, reads every frame and writes the images
// again in counting mode. Any LmErrorCode is an expected outcome; crashes,
// sanitizer reports, leaks and hangs are findings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "fuzz_input.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifinfo.h"
#include "lmimage.h"

namespace {

void ReadAndCount(int inFd) {
  LmGIFFile file;
  file.SetPath("input.gif");
  std::vector<std::unique_ptr<LmImage>> images;
  std::unique_ptr<LmImgFmtGlobalInfo> global;
  try {
    file.Open(km_ReadPerm, false, inFd);
    global.reset(file.GetGlobalInfo());
    for (int32_t i = 0; i < file.GetNumberOfFrames(); ++i) {
      images.emplace_back(file.ReadNextImage());
    }
    file.Close();
  } catch (const LmErrorCode&) {
    if (file.IsOpen()) file.Close();
  }
  if (images.empty() || !global) return;

  LmGIFFile counter;
  counter.SetPath("count.gif");
  counter.SetScreenSize(file.GetScreenWidth() > 0 ? file.GetScreenWidth() : 1,
                        file.GetScreenHeight() > 0 ? file.GetScreenHeight() : 1);
  counter.SetGlobalInfo(global.release());
  counter.SetNumberOfFrames(int32_t(images.size()));
  try {
    counter.Open(km_WritePerm | km_CountOnlyPerm);
    for (const auto& image : images) counter.WriteImage(image.get(), image->GetFrameInfo());
    counter.Close();
  } catch (const LmErrorCode&) {
    if (counter.IsOpen()) counter.Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  const int fd = DescriptorFor(inData, inSize);
  if (fd < 0) return 0;
  ReadAndCount(fd);
  PfClose(fd);
  return 0;
}
