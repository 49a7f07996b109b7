#include "pfreadfile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "pfwin32.h"

int PfReadFile(const PfPlace& inFile, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity) {
  outBytes->clear();
  PfHandle file;
  PfIdentity identity;
  if (const int error = PfOpenRegular(inFile, GENERIC_READ, &file, &identity)) return error;
  if (identity.mSize > UINT32_MAX) return EFBIG;
  try {
    outBytes->resize(static_cast<size_t>(identity.mSize));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  // Up to the size found at the open; a file that grew meanwhile shows in
  // its identity.
  size_t done = 0;
  while (done < outBytes->size()) {
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<size_t>(outBytes->size() - done, 1u << 30));
    if (!ReadFile(file.Get(), outBytes->data() + done, wanted, &got, nullptr)) {
      const int error = PfLastErrno();
      outBytes->clear();
      return error;
    }
    if (got == 0) break;
    done += got;
  }
  if (const int error = PfIdentityOf(file.Get(), outIdentity)) {
    outBytes->clear();
    return error;
  }
  // A file that shrank meanwhile: what was read, and an identity that shows it.
  outBytes->resize(done);
  return 0;
}
