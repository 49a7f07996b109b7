// The file being optimised while another process holds it open without
// sharing it, as an editor or a viewer may on Windows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gif_test_support.h"
#include "temp_dir.h"
#include "twopt.h"
#include "win32_process.h"

namespace {

// Held before the file is loaded, or once it is loaded and before it is
// written: the file is busy, as when another program holds its lock, and
// stays as it was, with no backup made.
TEST(TargetFileWin32, AFileHeldOpenUnsharedIsBusyAndLeftAsItIs) {
  const std::vector<uint8_t> original = ReadFileBytes(CorpusPath("conformance/comment.gif"));
  for (const bool heldAfterLoad : {false, true}) {
    SCOPED_TRACE(heldAfterLoad ? "held after the load" : "held before the load");
    TempDir dir;
    const std::string path = dir.File("held.gif");
    WriteFileBytes(path, original);
    std::optional<FileHeldOpen> holder;
    if (!heldAfterLoad) holder.emplace(path);
    int backups = 0;
    TwContext context;
    // Asked once the file's bytes are loaded, before any pass.
    context.mMaxPixels = [&] {
      if (!holder) holder.emplace(path);
      return kTwDefaultMaxPixels;
    };
    context.mMakeBackup = [&](const TwFile&, const uint8_t*, uint32_t) {
      ++backups;
      return TwBackup();
    };
    const TwResult result = OptimizeNamedGIF(path.c_str(), uint32_t(original.size()), context);
    ASSERT_TRUE(holder) << "the file was never held";
    holder->Release();
    EXPECT_EQ(result.mOutcome, TwOutcome::kBusy);
    EXPECT_EQ(result.mSize, original.size());
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(ReadFileBytes(path), original);
  }
}

}  // namespace
