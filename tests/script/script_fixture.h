// Shared set-up of the script-file tests: a private temp folder as the script
// base folder, fresh chains and read flags around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/read_flags.h"
#include "script/script_context.h"
#include "core/engine_state.h"

namespace orv::testing_scripts {

inline void ClearScriptState() {
  ScriptRuntime& r = GetScriptRuntime();
  FreeContextChain(r.normalChain);
  FreeContextChain(r.systemChain);
  FreeReadFlags();
  SetUnreadLinePassedHook(nullptr);
  SetScriptBaseFolder("");
  Engine().state = kStateRunning;
  Engine().skipFlag = 0;
}

class ScriptFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv_scriptfiles_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ClearScriptState();
    SetScriptBaseFolder(dir_ + "/");
  }
  void TearDown() override {
    ClearScriptState();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Writes a file under the temp folder (bytes as given: Shift-JIS).
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  std::string dir_;
};

// The first block of a context with that name, or nullptr.
inline ScriptBlock* BlockNamed(ScriptContext& c, std::string_view name) {
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (b->inUse && b->name == name) return b;
  }
  return nullptr;
}

inline int CountBlocks(ScriptContext& c) {
  int n = 0;
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) n += b->inUse ? 1 : 0;
  return n;
}

}  // namespace orv::testing_scripts
