// The optimiser engine: optimises one GIF file in place.
#pragma once

#include <cstdint>

class LmAnimation;

// Optimises the GIF at inPath, whose current size is inSize bytes (never 0).
// Returns the file's size afterwards: inSize when it was left unchanged.
// Errors of saving and of the backup reach the caller as LmErrorCode; every
// other failure leaves the file unchanged.
uint32_t OptimizeGIF(const char* inPath, uint32_t inSize);
