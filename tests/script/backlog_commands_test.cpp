// SetBacklog, ClearBacklog and CreateBacklog run by scripts on the real
// script threads, and when the player's input may open the backlog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/variable_store.h"
#include "scene/slot_codes.h"
#include "script/commands_backlog.h"
#include "script/builtin_arguments.h"
#include "script/engine_modes.h"
#include "script/scene_script_fixture.h"
#include "script/system_hooks.h"
#include "text/backlog_steps.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv::testing_scripts {
namespace {

using Cells = std::vector<uint16_t>;

Cells Chars(std::string_view s) { return Cells(s.begin(), s.end()); }
Cells Join(std::initializer_list<Cells> parts) {
  Cells all;
  for (const Cells& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class BacklogCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    RegisterBuiltinFunctions();
    GetSystemHooks().backlogRowCount = BacklogRowCount;
    ASSERT_EQ(InitBacklogFromSettings("[" + std::string(kSectionBacklog) + "]\r\nscript=none.txt\r\n"), 1);
  }
  void TearDown() override {
    SceneScriptTest::TearDown();
    GetSystemHooks().backlogRowCount = nullptr;
    FreeBacklog();
  }
};

TEST_F(BacklogCommandTest, SetBacklogWritesTextAndVoiceEntries) {
  // "あ" is one double-byte character.
  RunStatements(
      "  SetBacklog(\"ab\", \"NULL\", \"someone\");\n"
      "  SetBacklog(\"x\x82\xA0\", \"voice/v01\", \"spk\");\n"
      "  SetBacklog(\"\", \"voice/v02\", \"spk\");\n"
      "  SetBacklog(\"c\", \"null.ogg\");\n"
      "  SetBacklog(\"d\");\n");
  EXPECT_EQ(BacklogCells(), Join({Chars("ab\n"), {16, 17}, Chars("spk"), {17}, Chars("voice/v01"), {16, 'x', 0x82A0, 10},
                                  {16, 17}, Chars("spk"), {17}, Chars("voice/v02"), {16}, Chars("c\nd\n")}));
  EXPECT_EQ(LastText(), "d");
  EXPECT_EQ(BacklogRowCount(), 4);
}

TEST_F(BacklogCommandTest, ClearBacklogEmptiesTheHistory) {
  RunStatements(
      "  SetBacklog(\"abc\", \"NULL\");\n"
      "  $before = BacklogRow();\n"
      "  ClearBacklog();\n"
      "  $after = BacklogRow();\n");
  EXPECT_EQ(FindVariable("$before")->value, 1);
  EXPECT_EQ(FindVariable("$after")->value, 0);
  EXPECT_EQ(BacklogCellCount(), 0u);
}

TEST_F(BacklogCommandTest, CreateBacklogIsRefusedWhileTheBacklogIsShown) {
  RunStatements(
      "  CreateBacklog(\"first\", 5);\n"
      "  CreateBacklog(\"second\", 5);\n");
  ASSERT_NE(At("first"), nullptr);
  EXPECT_EQ(At("first")->drawSlot, kBacklogDrawSlot);
  EXPECT_EQ(At("first")->commandText, "CreateBacklog(\"first\",5);");
  EXPECT_EQ(At("second"), nullptr);
  EXPECT_EQ(BacklogShown(), 1);
}

// The backlog opens on the Up key or a wheel turn only when the frames run,
// a system screen may open and no command holds the command lock; never while
// skipping or while "$SYSTEM_backlog_lock" is set.
TEST_F(BacklogCommandTest, TheBacklogOpensOnlyWhenAllowed) {
  GetSceneHooks().frameThreadRunning = [] { return true; };
  EngineState& engine = Engine();
  struct Case {
    const char* what;
    void (*set)();
    void (*undo)();
    int opened;
  };
  const Case cases[] = {
      {"allowed", [] {}, [] {}, 1},
      {"skipping", [] { Engine().skipFlag.store(1); }, [] { Engine().skipFlag.store(0); }, 0},
      {"locked", [] { SetVariableNumber("$SYSTEM_backlog_lock", 1); },
       [] { SetVariableNumber("$SYSTEM_backlog_lock", 0); }, 0},
      {"a command runs", [] { Engine().commandLock.Reset(); }, [] { Engine().commandLock.Set(); }, 0},
      {"a system screen runs", [] { SetEngineState(kStateSubScreen); }, [] { SetEngineState(kStateRunning); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(OpenBacklogOnInput(38), c.opened);
    c.undo();
    // Its script (missing here) could not start: the game goes on.
    EXPECT_EQ(engine.state.load(), kStateRunning);
    EXPECT_TRUE(engine.scriptGate.IsSet());
  }
  // The right button while the backlog screen runs ends it.
  SetEngineState(kStateSubScreen);
  SetVariableNumber("$SYSTEM_backlog_enable", 1);
  EXPECT_EQ(OpenBacklogOnInput(516), 1);
  EXPECT_EQ(FindVariable("$SYSTEM_backlog_enable")->value, 0);
  EXPECT_EQ(OpenBacklogOnInput(516), 0);
  SetEngineState(kStateRunning);
}

}  // namespace
}  // namespace orv::testing_scripts
