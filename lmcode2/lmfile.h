// Byte files of the image library: a locator that names a file, and a file
// opened with permission bits on a descriptor of the platform's file layer
// (pffile.h). A file opened with km_WritePerm | km_CountOnlyPerm has no
// descriptor and only counts the bytes written, which is how encoded sizes
// are measured without touching the disk.
#pragma once

#include <cstdint>
#include <memory>

#include "lmbyteinput.h"
#include "lmbyteoutput.h"

constexpr uint16_t km_ReadPerm = 1;
constexpr uint16_t km_WritePerm = 2;
constexpr uint16_t km_CountOnlyPerm = 4;

// Names a file: a flag saying a path was given, and an owned copy of it.
class LmFileLocator {
 public:
  LmFileLocator();
  LmFileLocator(const LmFileLocator& inLocator);
  LmFileLocator& operator=(const LmFileLocator& inLocator);
  ~LmFileLocator();

  // Stores a copy of inPath (km_MemoryErr when it cannot be made).
  void SetPath(const char* inPath);
  // Takes the flag and a copy of the path of inLocator.
  void CopyFrom(const LmFileLocator& inLocator);
  // Unspecified, no path.
  void Clear();

  bool IsSpecified() const { return mIsSpecified != 0; }
  // The path, or nullptr when none was given.
  const char* GetPath() const { return mPathStr; }

 private:
  uint8_t mIsSpecified;
  char* mPathStr;
};

// A byte file. Reads go through a read-ahead buffer, so reading one byte at a
// time costs no system call per byte; writes are buffered and reach the
// descriptor before a seek, a size query, a read and on Close. Every failure
// is an LmErrorCode; file errors carry the C runtime's error number as sub-code.
class LmFile : public LmFileLocator, public LmByteInput, public LmByteOutput {
 public:
  LmFile();
  explicit LmFile(const LmFileLocator& inLocator);
  LmFile(const LmFile&) = delete;
  LmFile& operator=(const LmFile&) = delete;
  // An open file is flushed (errors ignored) and its descriptor closed when
  // owned; callers that need the errors call Close first.
  ~LmFile();

  // Opens the file. With km_WritePerm | km_CountOnlyPerm no descriptor is
  // made. A non-zero inFileDesc is taken as the open file; otherwise the
  // path is opened: 1 read-only, 2 write-only (created or truncated),
  // 3 read-write, anything else km_PermissionErr. inOwnsFile: Close closes
  // the descriptor.
  void Open(uint16_t inPerm, bool inOwnsFile = true, int inFileDesc = 0);
  // Writes what is buffered and closes an owned descriptor. The permission
  // bits and the byte count keep their values.
  void Close();
  // Reads up to inCount bytes and returns how many were read; fewer than
  // inCount only at the end of the file. A read that finds no byte at all
  // raises km_EndOfFileErr. A count of 0 returns 0.
  int32_t Read(void* outBuffer, int32_t inCount) final;
  // Reads exactly one byte (km_EndOfFileErr at the end of the file).
  uint8_t ReadByte() {
    if (mBufferPos < mBufferEnd && mBufferIsRead) return mBuffer[mBufferPos++];
    uint8_t byte;
    Read(&byte, 1);
    return byte;
  }
  // Adds inCount to the byte count and writes the bytes (only counts in
  // counting mode).
  void Write(const void* inBuffer, int32_t inCount) final;
  // inMode 0 from the start, 1 from the current position, 2 from the end;
  // returns the new position.
  int32_t Seek(int inMode, int32_t inOffset);
  int32_t Tell();
  // The file's length; in counting mode the byte count, also after Close.
  int32_t GetLength();
  // Removes the closed file at the path; the outcome is not checked.
  void Delete();

  bool IsOpen() const { return mIsOpen != 0; }
  uint16_t GetPerm() const { return mFilePerm; }
  // Bytes handed to Write since the last Open.
  uint32_t GetByteCount() const { return mByteCount; }

 protected:
  uint8_t mIsOpen;
  uint16_t mFilePerm;
  uint32_t mByteCount;
  int mFileDesc;
  uint8_t mOwnsFile;

 private:
  bool IsCountOnly() const {
    return (mFilePerm & (km_WritePerm | km_CountOnlyPerm)) == (km_WritePerm | km_CountOnlyPerm);
  }
  void RequireOpen() const;
  void EnsureBuffer();
  // The descriptor's own position (queried once when unknown).
  int64_t DescriptorPosition();
  // The position as the caller sees it.
  int64_t LogicalPosition();
  // Writes pending bytes; raises the mapped errno on failure.
  void FlushWrites();
  // Drops read-ahead bytes, moving the descriptor back to the logical position.
  void DropReadAhead();
  // Makes the buffer empty and the descriptor position the logical one.
  void SettleBuffer();
  void WriteAll(const uint8_t* inBytes, int64_t inCount);
  int64_t ReadSome(uint8_t* outBytes, int64_t inCount);
  int64_t SeekDescriptor(int64_t inOffset, int inOrigin);

  std::unique_ptr<uint8_t[]> mBuffer;
  // Read-ahead data mBuffer[mBufferPos, mBufferEnd) when mBufferIsRead,
  // else pending writes mBuffer[0, mBufferEnd).
  int32_t mBufferPos;
  int32_t mBufferEnd;
  bool mBufferIsRead;
  int64_t mDescPos;  // -1 while unknown (a descriptor handed over)
};
