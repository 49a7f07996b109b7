#include "pfprocessors.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

uint32_t PfUsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return uint32_t(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  return std::max(1u, std::thread::hardware_concurrency());
}
