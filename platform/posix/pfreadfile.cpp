#include "pfreadfile.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include "pfposix.h"

int PfReadFile(const PfPlace& inFile, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity) {
  outBytes->clear();
  pfposix::Descriptor file;
  struct stat info;
  int error = pfposix::OpenRegularForReading(inFile, &file, &info);
  if (error != 0) return error;
  if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) return EFBIG;
  try {
    outBytes->resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  // Up to the size found at the open; a file that grew meanwhile shows in
  // its identity.
  size_t done = 0;
  while (done < outBytes->size()) {
    const ssize_t got = ::read(file.Get(), outBytes->data() + done, outBytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    done += static_cast<size_t>(got);
  }
  if (error == 0 && ::fstat(file.Get(), &info) != 0) error = errno;
  if (error != 0) {
    outBytes->clear();
    return error;
  }
  // A file that shrank meanwhile: what was read, and an identity that shows it.
  outBytes->resize(done);
  *outIdentity = pfposix::IdentityOf(info);
  return 0;
}
