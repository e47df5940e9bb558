// A clean engine for tests of the engine core: fresh flags and events, state 0,
// the lock table created; afterwards every thread stopped and the table gone.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/thread_table.h"

namespace orv::test {

void ResetEngineForTest();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineForTest(); }
  void TearDown() override;
};

// Polls cond every millisecond for up to ms of real time; true once it holds.
bool WaitUntilTrue(const std::function<bool()>& cond, int ms = 5000);

// Real milliseconds taken by fn.
double MeasureMs(const std::function<void()>& fn);

}  // namespace orv::test
