// Runs small Shift-JIS scripts on the real script threads: the test writes
// the files into a private game folder, starts the main script in engine
// state 256 and reads the outcome from variables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "script/interpreter.h"
#include "script/read_flags.h"
#include "script/scene_hooks.h"
#include "script/script_context.h"
#include "core/variable_store.h"
#include "core/wait_events.h"

namespace orv::testing_scripts {

class ScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv_interp_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    InitEngineEvents();
    InitLockTable();
    ASSERT_TRUE(CreateWaitEvents());
    GetSceneHooks() = SceneHooks{};
    InstallScriptBlockHooks();
    ClearLocalVariables();
    FreeReadFlags();
    SetScriptBaseFolder(dir_ + "/");
    SetEngineState(kStateRunning);
    SetStartScriptName("main.txt");
  }

  void TearDown() override {
    Stop();
    CloseWaitEvents();
    GetSceneHooks() = SceneHooks{};
    FreeReadFlags();
    SetScriptBaseFolder("");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Ends every script thread (as a restart does) and frees the chains.
  void Stop() {
    SetEngineState(kStateStart);
    StopScriptThreads();
    ScriptRuntime& r = GetScriptRuntime();
    FreeContextChain(r.normalChain);
    FreeContextChain(r.systemChain);
    r.started.store(0);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }

  // Writes main.txt and starts it.
  void Run(const std::string& mainScript) {
    Write("main.txt", mainScript);
    ASSERT_EQ(StartMainScript(), 1);
  }

  static double Number(const std::string& name) {
    auto v = FindVariable(name);
    return v ? v->value : 0;
  }
  static std::string Text(const std::string& name) {
    auto v = FindVariable(name);
    return v ? v->text : std::string();
  }

  // Polls until the condition holds, for at most ms (generous: the machine
  // may be loaded). Returns whether it held.
  static bool WaitUntil(const std::function<bool()>& condition, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }
  static bool WaitForNumber(const std::string& name, double value, int ms = 20000) {
    return WaitUntil([&] { return Number(name) == value; }, ms);
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  ScriptContext& MainContext() { return GetScriptRuntime().normalChain; }
  ScriptBlock* BlockNamed(std::string_view name) {
    for (ScriptBlock* b = &MainContext().firstBlock; b; b = b->next) {
      if (b->inUse && b->name == name) return b;
    }
    return nullptr;
  }

  std::string dir_;
};

}  // namespace orv::testing_scripts
