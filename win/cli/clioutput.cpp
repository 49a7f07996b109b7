/*
 * Creates, opens and identifies the folder that results go to. The three steps share one error
 * number and each runs only while it is still zero, so the message names the first failure.
 */
#include "clioutput.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cliwords.h"
#include "mizertext.h"
#include "pfplace.h"

std::unique_ptr<MizerOutput> CliOpenOutput(const std::string& inPath, bool inDryRun,
                                           std::optional<PfIdentity>* outIdentity) {
  int error = 0;
  if (!inDryRun) {
    // The path is UTF-8 on every platform; it is the user's, links followed.
    std::error_code made;
    std::filesystem::create_directories(std::u8string(inPath.begin(), inPath.end()), made);
    // The library's own code is turned into an errno value here; one without such an equivalent
    // leaves error at zero, and opening the folder then decides.
    const std::error_condition condition = made.default_error_condition();
    if (made && condition.category() == std::generic_category()) error = condition.value();
  }
  PfFolderRef folder;
  if (error == 0) error = PfOpenFolder(inPath.c_str(), &folder);
  PfIdentity identity;
  if (error == 0) error = PfIdentifyFolder(*folder, &identity);
  if (error == ENOENT && inDryRun) return std::make_unique<MizerOutput>(nullptr, true);
  if (error != 0) {
    std::fprintf(stderr, "trimwise-cli: %s: the output folder cannot be made: %s\n",
                 EscapeControls(inPath, false).c_str(), CliErrnoText(error));
    return nullptr;
  }
  *outIdentity = identity;
  return std::make_unique<MizerOutput>(std::move(folder), inDryRun);
}
