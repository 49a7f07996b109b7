// Loads the input as a GIF file and runs each strategy's passes on a fresh
// load of it. The measured size must be the size of the file actually written,
// and what is written must load again with the same screen and frame count.
// An LmErrorCode from the passes or from saving is an expected outcome (the
// engine leaves the user's file alone then); crashes, sanitizer reports,
// leaks, hangs and broken promises about the written file are findings; so
// is a lossless rewrite that shows other screens than the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lmanimation.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "temp_base.h"
#include "twlossless.h"
#include "twopt.h"

namespace {

// A private folder for the written files; removed when the fuzzer exits
// normally.
std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(WorkFolder(), ignored);
}

[[noreturn]] void Fail(const char* inWhat, unsigned long inA, unsigned long inB) {
  std::fprintf(stderr, "optimize_fuzz: %s (%lu, %lu)\n", inWhat, inA, inB);
  std::abort();
}

using Passes = void (*)(LmAnimation*, LmRGBColor, const TwContext&);

// Single images are cropped, which exercises more of the engine than leaving
// them alone; nothing is backed up.
const TwContext& Context() {
  static const TwContext context = [] {
    TwContext made;  // no backup, the default pixel limit
    made.mAllowCrop = [] { return true; };
    return made;
  }();
  return context;
}

// One strategy on a fresh load of inPath: passes, measure, write, reload.
void Check(const char* inPath, Passes inPasses) {
  std::unique_ptr<LmAnimation> animation(LoadAnimation(inPath));
  if (!animation) return;
  const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
  uint32_t counted = 0;
  try {
    inPasses(animation.get(), background, Context());
    counted = SaveAnimation(nullptr, animation.get(), background);
  } catch (const LmErrorCode&) {
    return;
  }

  const std::string target = WorkFolder() + "/out.gif";
  if (FILE* created = std::fopen(target.c_str(), "wb")) std::fclose(created);
  try {
    SaveAnimation(target.c_str(), animation.get(), background);
  } catch (const LmErrorCode& error) {
    // Measuring succeeded, so writing the same bytes must too.
    Fail("writing failed after measuring", uint32_t(error.GetCode()), counted);
  }
  struct stat written;
  if (::stat(target.c_str(), &written) != 0) Fail("written file missing", 0, 0);
  if (uint64_t(written.st_size) != counted) {
    Fail("written size differs from the measured size", uint64_t(written.st_size), counted);
  }
  std::unique_ptr<LmAnimation> reloaded(LoadAnimation(target.c_str()));
  if (!reloaded) Fail("written file does not load", counted, 0);
  if (reloaded->GetCount() != animation->GetCount()) {
    Fail("frame count changed", uint32_t(reloaded->GetCount()), uint32_t(animation->GetCount()));
  }
  if (reloaded->GetWidth() != animation->GetWidth() ||
      reloaded->GetHeight() != animation->GetHeight()) {
    Fail("screen size changed", reloaded->GetWidth(), animation->GetWidth());
  }
}

// The lossless rewrite of a fresh load of inPath: written and loaded again,
// it must show exactly the screens, delays and loop of the file.
void CheckLossless(const char* inPath) {
  std::unique_ptr<LmAnimation> animation(LoadAnimation(inPath));
  if (!animation || !LosslessFits(*animation, kTwDefaultMaxPixels)) return;
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeLossless(*animation);
  } catch (const LmErrorCode&) {
    return;
  }
  if (bytes.empty()) return;
  const std::string target = WorkFolder() + "/lossless.gif";
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (file == nullptr) Fail("lossless file cannot be written", 0, 0);
  const size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fclose(file) != 0 || put != bytes.size()) Fail("lossless file cannot be written", 0, 0);
  std::unique_ptr<LmAnimation> reloaded(LoadAnimation(target.c_str()));
  if (!reloaded) Fail("lossless file does not load", bytes.size(), 0);
  if (!ShowSameScreens(*animation, *reloaded)) {
    Fail("lossless file shows other screens", uint32_t(animation->GetCount()), bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WorkFolder() = MakeTempFolder("optimize_fuzz-");
  if (WorkFolder().empty()) std::abort();
  std::atexit(RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
  const int fd = DescriptorFor(inData, inSize);
  if (fd < 0) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(path.c_str(), RunFullPasses);
  Check(path.c_str(), RunRepackPasses);
  CheckLossless(path.c_str());
  PfClose(fd);
  return 0;
}
