#include "pfprocessors.h"

#include <gtest/gtest.h>
#include <sched.h>

// The count follows the process's affinity, as a taskset or a container's
// cpuset sets it, not the machine's processors.
TEST(PfUsableProcessors, FollowTheAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(PfUsableProcessors(), uint32_t(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const uint32_t pinned = PfUsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1u);
}
