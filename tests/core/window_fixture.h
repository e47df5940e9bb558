// A game window served from an in-memory message queue, with recording fakes
// for the engine actions the handlers call and a clock the test steps.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/input.h"
#include "platform/message.h"
#include "platform/clock.h"
#include "support/engine_fixture.h"

namespace orv::test {

// Time moves only by Advance; sleeps are recorded and return at once, so a
// handler's pauses do not move the clock under the test.
class StepClock : public FakeClock {
 public:
  explicit StepClock(uint32_t start) : FakeClock(start, false) {}
  void Sleep(uint32_t ms) override { slept += ms; }
  uint32_t slept = 0;
};

class WindowTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Posts a record and serves it.
  void Feed(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0);
  void KeyDown(uint32_t key, bool repeat = false);
  void KeyUp(uint32_t key);
  // Moves the clock past the debounce interval.
  void Later(uint32_t ms = 100) { clock.Advance(ms); }

  int32_t Var(const std::string& name, int32_t missing = -1);
  bool EventSet(int code);
  void ClearVarsAndEvents();
  void ClearInputRecords();
  bool Pending(uint32_t code);

  StepClock clock{100000};
  std::unique_ptr<ScopedClock> scopedClock;
  std::shared_ptr<InMemoryMessageSource> source;
  CursorState cursorState;

  // Fakes.
  bool framesRunning = false;
  bool menuCanOpen = false;
  bool textErased = false;
  bool advances = false;
  int backlogResult = 0;
  int backlogShown = 0;
  bool skipLock = false;
  bool autoIgnoreKeyCancel = false;
  bool windowFullLock = false;
  std::string closeScript;
  std::map<char, std::string> shortcuts;
  std::vector<std::string> calls;  // "skip 0", "erase 1", "advance", "backlog 38", "sub name|flag", ...
  int dirtyMarks = 0;
};

}  // namespace orv::test
