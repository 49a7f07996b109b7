// Reading a whole file at once.
#pragma once

#include <cstdint>
#include <vector>

#include "pfidentity.h"
#include "pfplace.h"

// The bytes of the regular file at inFile, opened as PfIdentifyFile opens
// it, with the file's identity once they have been read: a file that another
// program writes meanwhile shows in it. 0, or the error number (EINVAL: not a
// regular file; EFBIG: larger than 4 GiB - 1; ENOMEM: no memory for the
// bytes). outBytes is left empty on failure.
int PfReadFile(const PfPlace& inFile, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity);
// The same for the file that inPath names, links followed (PfLocatePath).
int PfReadFile(const char* inPath, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity);
