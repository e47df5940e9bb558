// A clean engine for the system-variable and engine-mode tests: fresh
// variables, tunings, events and settings; this thread serves an in-memory
// game window; every hook of the unbuilt parts records its calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/lock_table.h"
#include "platform/message.h"
#include "core/settings.h"
#include "core/tunings.h"
#include "platform/message_box.h"
#include "scene/scene_engine.h"
#include "script/engine_modes.h"
#include "core/expression.h"
#include "script/scene_hooks.h"
#include "script/system_hooks.h"
#include "core/variable_store.h"

namespace orv::test {

// What the recording hooks saw, in order.
struct HookRecord {
  std::vector<std::string> calls;
  std::vector<std::string> frameLayer;
  bool framesRunning = false;
  std::vector<int> suspendCalls;
};
HookRecord& Recorded();
void InstallRecordingHooks();

class SystemVariableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static double Eval(const std::string& text) { return EvaluateText(text).number; }
  static double Number(const std::string& name, double missing = -1) {
    auto v = FindVariableExact(name);
    return v ? v->value : missing;
  }
  static std::string Text(const std::string& name) {
    auto v = FindVariableExact(name);
    return v ? v->text : std::string();
  }
  // The messages posted to the window since the last call.
  std::vector<Message> Posted();
  std::shared_ptr<InMemoryMessageSource> source;
  std::vector<MessageBoxQuery> boxes;
};

}  // namespace orv::test
