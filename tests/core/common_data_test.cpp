/*
 * Runs the "#" variables through a full cycle in a temporary save folder: SaveCommonData writes
 * them to common/val.kvf, and InitVariableStore drops what is in memory and reads that file back.
 * The variable store and the save settings are shared by the whole process, so the fixture resets
 * them around each test. A failed load is judged by what is left, namely the "#SYSTEM_" names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/archive.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

class CommonDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalVariables();
    SetSaveFolder(dir.path());
    SetSavingEnabled(1);
  }
  // Runs before `dir` is destroyed, so the settings stop pointing at the folder first.
  void TearDown() override {
    SetSaveFolder("");
    SetSavingEnabled(1);
  }
  test::TempDir dir;
};

TEST_F(CommonDataTest, SavesAndReloadsTheGlobalHalf) {
  SetVariableNumber("#ev_001", 1);
  SetVariableText("#name", "\x82\xa0");  // "あ"
  SetVariableNumber("$local", 5);
  ASSERT_EQ(SaveCommonData(), 1);
  std::string file = dir.Read("common/val.kvf");
  // The header alone takes 16 bytes: the four letters and three 32-bit numbers.
  ASSERT_GE(file.size(), 16u);
  EXPECT_EQ(file.substr(0, 4), "KVSF");

  // Memory now differs from the file in two ways, so the reload has to restore a value and also
  // remove a name.
  SetVariableNumber("#ev_001", 0);
  SetVariableNumber("#other", 3);
  ASSERT_EQ(InitVariableStore(), 1);
  EXPECT_EQ(FindVariable("#ev_001")->value, 1);
  EXPECT_EQ(FindVariable("#name")->text, "\x82\xa0");
  EXPECT_FALSE(FindVariable("#other").has_value());
  EXPECT_EQ(FindVariable("$local")->value, 5);  // the "$" half is not touched
  EXPECT_EQ(FindVariable("#SYSTEM_save_path")->text, dir.path());

  // Saving again replaces the file as a whole.
  SetVariableNumber("#ev_002", 1);
  ASSERT_EQ(SaveCommonData(), 1);
  // With memory emptied, the file is the only place #ev_002 can come from.
  ClearGlobalVariables();
  InitVariableStore();
  EXPECT_TRUE(FindVariable("#ev_002").has_value());
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path("common"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// Every "#" variable left is one that the game start publishes.
void OnlySystemVariables() {
  std::vector<ScriptVariable> left = SnapshotVariables(VariableHalf::kGlobal);
  // Without this check an empty list would pass the loop unnoticed.
  EXPECT_FALSE(left.empty());
  for (const ScriptVariable& v : left) EXPECT_TRUE(v.name.starts_with("#SYSTEM_")) << v.name;
}

TEST_F(CommonDataTest, ADamagedOrMissingFileLeavesOnlyTheSystemVariables) {
  SetVariableNumber("#stale", 1);
  ASSERT_EQ(InitVariableStore(), 1);  // no file yet
  EXPECT_FALSE(FindVariable("#stale").has_value());
  OnlySystemVariables();

  // The first four bytes are right, so the load has to reject the file on what follows them.
  dir.Write("common/val.kvf", "KVSF garbage that is no container");
  SetVariableNumber("#stale", 1);
  ASSERT_EQ(InitVariableStore(), 1);
  EXPECT_FALSE(FindVariable("#stale").has_value());
  OnlySystemVariables();
}

TEST_F(CommonDataTest, DisabledSavingWritesNothingAndSucceeds) {
  SetSavingEnabled(0);
  SetVariableNumber("#x", 1);
  EXPECT_EQ(SaveCommonData(), 1);
  EXPECT_FALSE(dir.Exists("common/val.kvf"));
  InitVariableStore();
  EXPECT_FALSE(FindVariable("#x").has_value());
}

}  // namespace
}  // namespace orv
