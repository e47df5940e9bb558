/*
 * Puts the engine's global state back to its defaults around each test, and offers real-time
 * polling and timing.
 */
#include "support/engine_fixture.h"

#include <thread>

namespace orv::test {

void ResetEngineForTest() {
  EngineState& e = Engine();
  InitEngineEvents();
  e.state.store(kStateNone);
  e.skipFlag.store(0);
  e.autoModeFlag.store(0);
  e.playSpeedIndex.store(kSpeedNormalIndex);
  InitLockTable();
}

void EngineTest::TearDown() {
  // Threads stop first, so none is using the events or lock table while they are reset and
  // removed.
  StopAllThreads();
  ResetEngineForTest();
  TearDownLockTable();
}

bool WaitUntilTrue(const std::function<bool()>& cond, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    // cond is checked before the time, so it runs at least once even with ms 0.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double MeasureMs(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orv::test
