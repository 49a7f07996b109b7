// A small repeatable source of numbers for generated test inputs (a linear
// congruential generator): the same seed gives the same inputs everywhere.
#pragma once

#include <cstdint>

class TestRandom {
 public:
  explicit TestRandom(uint32_t inSeed) : mState(inSeed) {}
  // A number below inBound.
  uint32_t Next(uint32_t inBound) {
    mState = mState * 1664525u + 1013904223u;
    return (mState >> 8) % inBound;
  }

 private:
  uint32_t mState;
};
