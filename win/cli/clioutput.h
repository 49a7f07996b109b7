// --output: the folder a run's results go to, made when it is missing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mizeroutput.h"
#include "pfidentity.h"

// The output folder at inPath, made where missing (not in a dry run, where a
// missing folder gives an output without folders) and opened, with its
// identity in outIdentity when it exists. Null when it cannot be made or
// opened, which is said on standard error.
std::unique_ptr<MizerOutput> CliOpenOutput(const std::string& inPath, bool inDryRun,
                                           std::optional<PfIdentity>* outIdentity);
