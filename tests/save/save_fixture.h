// A save folder of its own for each test, saving enabled, a script running
// (a save holds the running script's state), and helpers that read what a
// save left: every file of the folder with its bytes, and a file's unwrapped
// block.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/disk_ops.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "save/read_flag_file.h"
#include "script/script_run_fixture.h"
#include "script/script_state_block.h"
#include "support/temp_dir.h"

namespace orv::test {

class SaveFolderTest : public testing_scripts::ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    ClearGlobalVariables();
    SetSaveFolder(dir.path());
    SetSavingEnabled(1);
    GetDiskOps() = SystemDiskOps();
    // As the program wires it: the shared data writes the read flags too.
    GetCommonDataHooks().saveReadFlags = SaveReadFlags;
    Run("\nchapter main {\n  while (1) { WaitKey(); }\n}\n");
    std::vector<uint8_t> block;
    ASSERT_TRUE(WaitUntil([&] { return SerializeScriptState(block); })) << "the script runs";
  }
  void TearDown() override {
    GetDiskOps() = SystemDiskOps();
    SetSaveFolder("");
    SetSavingEnabled(1);
    ScriptRunTest::TearDown();
  }
  // Every file under the save folder (relative path -> bytes).
  std::map<std::string, std::string> Files() const;
  // The unwrapped content of a file of the save folder; empty when it cannot
  // be read or unwrapped.
  std::vector<uint8_t> Block(const std::string& relative) const;

  TempDir dir;
};

}  // namespace orv::test
