// SHA-256 (FIPS 180-4) of a block of bytes: how the record of optimised files
// recognises bytes that Trimwise wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using MizerDigest = std::array<uint8_t, 32>;

MizerDigest MizerSha256(const uint8_t* inData, size_t inSize);
