#include "pfstream.h"

std::FILE* PfOpenStream(const char* inPath, const char* inMode) {
  return std::fopen(inPath, inMode);
}
