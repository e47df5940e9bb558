// A save folder of its own for each test, saving enabled, a script running
// (a save holds the running script's state) that runs the test's saves in its
// own Save statement, and helpers that read what a save left: every file of
// the folder with its bytes, and a file's unwrapped block.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/disk_ops.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "save/read_flag_file.h"
#include "save/save_game.h"
#include "script/system_hooks.h"
#include "script/command_table.h"
#include "script/commands_save.h"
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
    hooks_ = GetSystemHooks();
    GetSystemHooks().saveGame = RunSaveWork;
    saveHandler_ = SetCommandHandler("Save", SaveCommand);
    Run("\nchapter main {\n  while (1) {\n    if ($save_go == 1) { Save(0); $save_go = 0; }\n    Wait(5);\n  }\n}\n");
    ASSERT_TRUE(InSaveStatement([] {})) << "the script runs";
  }
  void TearDown() override {
    Stop();
    GetSystemHooks() = hooks_;
    SetCommandHandler("Save", saveHandler_);
    GetDiskOps() = SystemDiskOps();
    SetSaveFolder("");
    SetSavingEnabled(1);
    ScriptRunTest::TearDown();
  }
  // Runs work on the script's thread inside its Save statement, with the
  // command lock held, as the program runs every save (the script's records
  // are read by the thread that writes them). False when the script did not
  // get to it.
  bool InSaveStatement(const std::function<void()>& work);
  // SaveGame(slot) run so; its result.
  int Save(int slot) {
    int result = -1;
    EXPECT_TRUE(InSaveStatement([&] { result = SaveGame(slot); }));
    return result;
  }
  // Every file under the save folder (relative path -> bytes).
  std::map<std::string, std::string> Files() const;
  // The unwrapped content of a file of the save folder; empty when it cannot
  // be read or unwrapped.
  std::vector<uint8_t> Block(const std::string& relative) const;

  TempDir dir;

 private:
  static int32_t RunSaveWork(int32_t slot);
  SystemHooks hooks_;
  CommandHandler saveHandler_ = nullptr;
};

}  // namespace orv::test
