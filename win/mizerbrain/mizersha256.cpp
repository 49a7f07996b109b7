#include "mizersha256.h"

#include <cstring>

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kBlock = 64;

uint32_t Rotate(uint32_t inValue, int inBits) {
  return (inValue >> inBits) | (inValue << (32 - inBits));
}

// One 64-byte block folded into the state.
void Compress(uint32_t* ioState, const uint8_t* inBlock) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t(inBlock[4 * i]) << 24 | uint32_t(inBlock[4 * i + 1]) << 16 |
           uint32_t(inBlock[4 * i + 2]) << 8 | uint32_t(inBlock[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = ioState[0], b = ioState[1], c = ioState[2], d = ioState[3];
  uint32_t e = ioState[4], f = ioState[5], g = ioState[6], h = ioState[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
    const uint32_t choice = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
    const uint32_t s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  ioState[0] += a;
  ioState[1] += b;
  ioState[2] += c;
  ioState[3] += d;
  ioState[4] += e;
  ioState[5] += f;
  ioState[6] += g;
  ioState[7] += h;
}

}  // namespace

MizerDigest MizerSha256(const uint8_t* inData, size_t inSize) {
  uint32_t state[8];
  std::memcpy(state, kStart, sizeof(state));
  const size_t whole = inSize - inSize % kBlock;
  for (size_t at = 0; at < whole; at += kBlock) Compress(state, inData + at);
  // The rest, a 1 bit, zeros and the length in bits fill one or two blocks.
  uint8_t tail[2 * kBlock] = {};
  const size_t rest = inSize - whole;
  if (rest != 0) std::memcpy(tail, inData + whole, rest);
  tail[rest] = 0x80;
  const size_t tailSize = rest + 1 + 8 <= kBlock ? kBlock : 2 * kBlock;
  const uint64_t bits = uint64_t(inSize) * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = uint8_t(bits >> (8 * i));
  for (size_t at = 0; at < tailSize; at += kBlock) Compress(state, tail + at);
  MizerDigest digest;
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = uint8_t(state[i] >> (24 - 8 * k));
  }
  return digest;
}
