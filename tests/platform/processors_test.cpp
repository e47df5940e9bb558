/*
 * Checks that StartProcessors lists the processors this process may run on in rising order, and
 * that BindThisThread moves the calling thread to a given one or reports failure.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace orv {
namespace {

TEST(ProcessorsTest, AThreadBoundToOneProcessorRunsThere) {
  const std::vector<int>& cpus = StartProcessors();
  ASSERT_FALSE(cpus.empty());
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(static_cast<int>(cpus.size()), CPU_COUNT(&set));
  for (size_t i = 1; i < cpus.size(); ++i) EXPECT_LT(cpus[i - 1], cpus[i]);

  // On its own thread, so that the test's thread keeps its processors.
  const int last = cpus.back();
  int ranOn = -1;
  bool bound = false;
  std::thread([&] {
    bound = BindThisThread(&last, 1);
    ranOn = sched_getcpu();
  }).join();
  EXPECT_TRUE(bound);
  EXPECT_EQ(ranOn, last);

  // No processor has the number -1. The earlier success left bound true, so the false has to come
  // from this call.
  const int none = -1;
  std::thread([&] { bound = BindThisThread(&none, 1); }).join();
  EXPECT_FALSE(bound);
}

}  // namespace
}  // namespace orv
