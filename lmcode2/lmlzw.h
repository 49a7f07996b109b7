// The GIF LZW codec: variable-width codes packed least-significant bit first
// into data sub-blocks of at most 255 bytes. Both sides work on rows, so the
// four interlace passes of a frame are four calls sharing one state. Both
// work on a file or on memory: the decoder reads the frame's file or its
// bytes, the encoder writes to a file (so encoding into a counting file
// measures the compressed size) or to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class LmByteInput;
class LmByteOutput;

// Decodes one frame's LZW data.
class LmLZWDecoder {
 public:
  LmLZWDecoder();
  ~LmLZWDecoder();
  LmLZWDecoder(const LmLZWDecoder&) = delete;
  LmLZWDecoder& operator=(const LmLZWDecoder&) = delete;

  // Reads the minimum code size byte and sets up the state for a new frame.
  // A size above 11 (codes wider than 12 bits) raises km_BadFormatErr.
  void ReadCodeSize(LmByteInput& ioInput);
  // Fills inRowCount rows of inWidth pixels, inRowDistance bytes apart,
  // starting at outFirstRow. Returns when the rows are full or the data has
  // ended (rows not reached keep their values); what is left over waits for
  // the next call. Damaged data raises km_BadFormatErr.
  void DecodeRows(LmByteInput& ioInput, uint8_t* outFirstRow, int32_t inWidth, int32_t inRowCount,
                  ptrdiff_t inRowDistance);
  // The minimum code size read by ReadCodeSize.
  int GetMinCodeSize() const { return mMinCodeSize; }

 private:
  struct Tables;
  // The state that changes code by code; DecodeRows works on a local copy.
  struct Cursor {
    uint32_t codeSize;
    uint32_t maxCode;
    uint32_t codeMask;
    uint32_t nextFree;  // next table code to define; held once the table is full
    uint32_t firstChar;
    uint32_t code;
    uint32_t oldCode;    // the clear code while there is no previous code
    uint32_t bitBuffer;  // input bits not yet taken, the next code's lowest
    uint32_t bitCount;   // bits held in bitBuffer
    uint32_t blockCount;
    uint32_t blockIndex;
    uint32_t stackCount;
  };
  // One call of DecodeRows, on a copy of the cursor.
  class Decoding;
  // Reads the next data sub-block; its byte count, 0 at the end of the data.
  uint32_t FillBlock(LmByteInput& ioInput);
  void ResetCodes(Cursor& ioCursor) const;

  std::unique_ptr<Tables> mTables;
  int mMinCodeSize;
  uint32_t mClearCode;
  uint32_t mEndCode;
  uint32_t mFirstFree;
  uint32_t mInitCodeSize;
  Cursor mCursor;
};

// Encodes one frame's pixels: greedy longest match, a clear code at the start
// and whenever the table would need code 4096.
class LmLZWEncoder {
 public:
  LmLZWEncoder();
  ~LmLZWEncoder();
  LmLZWEncoder(const LmLZWEncoder&) = delete;
  LmLZWEncoder& operator=(const LmLZWEncoder&) = delete;

  // inBits is the bit count of the image's colour count, 1 to 8 (1 is
  // written as minimum code size 2). Writes the minimum code size byte and
  // the leading clear code.
  void BeginEncode(LmByteOutput& ioOutput, int inBits);
  // Feeds inRowCount rows of inWidth pixels, inRowDistance bytes apart. Every
  // pixel value must be below the clear code.
  void EncodeRows(LmByteOutput& ioOutput, const uint8_t* inFirstRow, int32_t inWidth,
                  int32_t inRowCount, ptrdiff_t inRowDistance);
  // Writes the pending code, the end code, the last sub-block and the block
  // terminator, and frees the table.
  void EndEncode(LmByteOutput& ioOutput);

 private:
  struct Tables;
  // The state that changes code by code; EncodeRows works on a local copy.
  struct Coder {
    uint32_t nextCode;
    uint32_t maxCode;    // when nextCode reaches it the width grows or the table resets
    int32_t prefixCode;  // -1: no pixel matched yet
    uint32_t codeSize;
    uint32_t emitSize;  // width of the next code written
    uint64_t bitBuffer;
    uint32_t bitCount;
    uint32_t blockCount;  // data bytes in mBlock
  };
  void EmitCode(LmByteOutput& ioOutput, Coder& ioCoder, uint32_t inCode);
  void ResetTable(Coder& ioCoder);
  void WriteBlock(LmByteOutput& ioOutput, uint32_t inCount);

  std::unique_ptr<Tables> mTables;
  uint32_t mClearCode;
  uint32_t mEndCode;
  uint32_t mFirstFree;
  uint32_t mInitCodeSize;
  Coder mCoder;
  uint8_t mBlock[256];  // size byte, then up to 255 data bytes
};
