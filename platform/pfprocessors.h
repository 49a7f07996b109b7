// How many processors this process may run on.
#pragma once

#include <cstdint>

// The processors the process's affinity allows (a `taskset`, a container's
// cpuset, a Windows affinity mask), at least 1; where the system does not
// say, the processors of the machine.
uint32_t PfUsableProcessors();
