// A save made while another thread runs a block of the normal chain: the
// scenario saves while a process loops, and a system screen saves while a
// process of a chapter that called another one loops on. Every saved block,
// read back as a load reads it, must stand where its thread stood at a
// statement boundary: a loop level open exactly while the resume point lies
// inside its loop. A torn save would lose the loop on the load.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/commands_save.h"
#include "script/preprocess.h"
#include "script/scene_script_fixture.h"
#include "script/script_state_block.h"
#include "script/system_hooks.h"

namespace orv::testing_scripts {
namespace {

// At least this many saves, and more until saves were seen on both sides of
// the inner level: where the hold catches the process is the scheduler's
// choice, so a fixed count could meet only one side.
constexpr int kSaves = 60;
constexpr int kMostSaves = 3000;

// Saves only once the process went round since the last save, so every save
// meets it running. The save hook sets $enough.
const std::string kSavingLoop =
    "  while ($enough == 0) {\n"
    "    if ($spun > $seen) { $seen = $spun; Save(1); }\n"
    "  }\n"
    "  $done = 1;\n";

// The process opens and closes its inner loop level every few statements.
const std::string kSpin =
    "cut spin {\n"
    "  while (1) {\n"
    "    $k = 0;\n"
    "    while ($k < 2) { $k = $k + 1; }\n"
    "    $spun = $spun + 1;\n"
    "  }\n"
    "}\n";

const std::string kStartSpin = "  CreateProcess(\"p\", 0, 0, 0, \"spin\");\n  Request(\"p\", \"Start\");\n";

std::mutex g_savesMutex;
std::vector<std::vector<uint8_t>> g_saves;
int g_innerOpen = 0;

// The process's block in a save read back as a load reads it.
ScriptBlock* SpinBlock(ScriptStateBuild& build) {
  ScriptContext& c = *build.contexts.at(0);
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next)
    if (b->inUse && b->name == "spin") return b;
  return nullptr;
}

int32_t KeepScriptState(int32_t) {
  std::vector<uint8_t> bytes;
  if (!SerializeScriptState(bytes)) return 0;
  std::unique_ptr<ScriptStateBuild> build = BuildScriptState(bytes, nullptr);
  ScriptBlock* spin = build ? SpinBlock(*build) : nullptr;
  std::lock_guard lock(g_savesMutex);
  if (spin && spin->whileStart[1] != 0) ++g_innerOpen;
  g_saves.push_back(std::move(bytes));
  const int count = static_cast<int>(g_saves.size());
  const bool bothSides = g_innerOpen > 0 && g_innerOpen < count;
  if ((count >= kSaves && bothSides) || count >= kMostSaves) SetVariableNumber("$enough", 1);
  return 1;
}

class SaveWhileBlocksRunTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    hooks_ = GetSystemHooks();
    GetSystemHooks().saveGame = KeepScriptState;
    saveHandler_ = SetCommandHandler("Save", SaveCommand);
    std::lock_guard lock(g_savesMutex);
    g_saves.clear();
    g_innerOpen = 0;
  }
  void TearDown() override {
    SetVariableNumber("$quit", 1);
    SceneScriptTest::TearDown();
    GetSystemHooks() = hooks_;
    SetCommandHandler("Save", saveHandler_);
  }

  // Reads every save back and checks where it put the process.
  void ExpectEverySaveWhole() {
    std::lock_guard lock(g_savesMutex);
    ASSERT_GE(g_saves.size(), static_cast<size_t>(kSaves));
    int innerOpen = 0;
    for (size_t i = 0; i < g_saves.size(); ++i) {
      SCOPED_TRACE("save " + std::to_string(i));
      std::string why;
      std::unique_ptr<ScriptStateBuild> build = BuildScriptState(g_saves[i], &why);
      ASSERT_NE(build, nullptr) << why;
      ScriptBlock* spin = SpinBlock(*build);
      ASSERT_NE(spin, nullptr);
      innerOpen += ExpectWhole(*spin, build->contexts.at(0)->slots[spin->fileSlot].text);
    }
    // The check saw both sides of the inner level.
    EXPECT_GT(innerOpen, 0);
    EXPECT_LT(innerOpen, static_cast<int>(g_saves.size()));
  }

  // 1 when the inner level is open.
  static int ExpectWhole(const ScriptBlock& b, const std::string& text) {
    const size_t outerCondition = text.find("while (1)") + 6;
    const size_t innerKeyword = text.find("while ($k");
    const size_t innerCondition = text.find("($k < 2)");
    const size_t innerEnd = FindBlockEnd(text, innerCondition);
    const size_t outerEnd = FindBlockEnd(text, outerCondition);
    const size_t at = b.resumeAt;
    EXPECT_EQ(b.state.load(), BlockState::kRunning);
    EXPECT_EQ(b.whileStart[0], outerCondition);
    EXPECT_EQ(b.whileEnd[0], outerEnd);
    EXPECT_GT(at, outerCondition);
    EXPECT_LE(at, outerEnd);
    for (int level = 2; level < kMaxLoopLevels; ++level) EXPECT_EQ(b.whileStart[level], 0u);
    if (b.whileStart[1] != 0) {
      EXPECT_EQ(b.whileDepth, 1);
      EXPECT_EQ(b.whileStart[1], innerCondition);
      EXPECT_EQ(b.whileEnd[1], innerEnd);
      EXPECT_GE(at, innerCondition) << "the inner level is open before its while statement ran";
      EXPECT_LE(at, innerEnd);
      return 1;
    }
    EXPECT_EQ(b.whileDepth, 0);
    EXPECT_EQ(b.whileEnd[1], 0u);
    EXPECT_TRUE(at <= innerKeyword || at >= innerEnd) << "inside the inner loop with its level closed: " << at;
    return 0;
  }

 private:
  SystemHooks hooks_;
  CommandHandler saveHandler_ = nullptr;
};

TEST_F(SaveWhileBlocksRunTest, TheScenarioSavesAProcessWhereItStands) {
  Run("\nchapter main {\n" + kStartSpin + kSavingLoop + "}\n" + kSpin);
  ASSERT_TRUE(WaitForNumber("$done", 1, 120000));
  ExpectEverySaveWhole();
}

// The process belongs to a chapter that called another one: its context
// does not run, and its block runs on while the system screen is up.
TEST_F(SaveWhileBlocksRunTest, ASystemScreenSavesAProcessThatRunsOnWhereItStands) {
  Write("second.txt", "\nchapter main {\n  $second = 1;\n  while ($quit == 0) { Wait(5); }\n}\n");
  Write("menu.txt", "\nchapter main {\n" + kSavingLoop + "}\n");
  Run("\nchapter main {\n" + kStartSpin + "  call_chapter second.txt;\n}\n" + kSpin);
  ASSERT_TRUE(WaitForNumber("$second", 1));
  ASSERT_TRUE(WaitUntil([] { return Number("$spun") > 0; }));
  SetEngineState(kStateSubScreen);
  ASSERT_EQ(StartSubScript("menu.txt"), 1);
  ASSERT_TRUE(WaitForNumber("$done", 1, 120000));
  ExpectEverySaveWhole();
}

}  // namespace
}  // namespace orv::testing_scripts
