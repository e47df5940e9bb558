// Request verbs on process nodes, sent by a running script to a process
// block that runs on its own thread, and the processes a button starts and
// stops as the pointer enters and leaves it.
#include <gtest/gtest.h>

#include <string>

#include "core/window_focus.h"
#include "scene/button_hit_test.h"
#include "script/scene_script_fixture.h"
#include "script/script_block.h"
#include "core/variable_store.h"

namespace orv::testing_scripts {
namespace {

// Checks how process blocks answer request verbs and button hovering, by watching the block's
// state and the counters its script raises. A test loads a script whose chapter makes the process,
// then steers it: verbs travel through $verb and $send to the main script, which makes the
// request, while hovering goes straight into UpdateButtons. Test and script threads share only the
// variable store and the atomic block state, so results are awaited rather than read at once. The
// process must exist before the first verb or pointer move, which is why the scripts set $created
// after making it.
class ProcessVerbTest : public SceneScriptTest {
 protected:
  // The main scripts loop until $quit is set, so it is set while their threads still run and
  // before the base class tears down.
  void TearDown() override {
    SetVariableNumber("$quit", 1);
    SceneScriptTest::TearDown();
  }
  // The main script sends $verb to "p" whenever $send is 1.
  void StartWithProcess(const std::string& processBody) {
    Run("\nchapter main {\n"
        "  CreateProcess(\"p\", 0, 0, 0, \"proc\");\n"
        "  $created = 1;\n"
        "  while ($quit == 0) {\n"
        "    if ($send == 1) { Request(\"p\", $verb); $send = 0; }\n"
        "  }\n"
        "}\n"
        "cut proc {\n" +
        processBody + "}\n");
    ASSERT_TRUE(WaitForNumber("$created", 1));
  }
  // The first wait keeps $verb unchanged until an earlier request was taken. The last one returns
  // once the script has made the request, which does not mean the process has reached its new
  // state; callers wait for that themselves.
  void Send(const std::string& verb) {
    ASSERT_TRUE(WaitForNumber("$send", 0));
    SetVariableText("$verb", verb);
    SetVariableNumber("$send", 1);
    ASSERT_TRUE(WaitForNumber("$send", 0));
  }
  // Needs a loaded script with a cut "proc", since the block is dereferenced without a null check.
  BlockState State() { return BlockNamed("proc")->state.load(); }
  bool WaitForState(BlockState s) {
    return WaitUntil([&] { return State() == s; });
  }
};

TEST_F(ProcessVerbTest, VerbsMoveARunningProcess) {
  StartWithProcess(
      "  $prologue = $prologue + 1;\n"
      "begin:\n"
      "  $runs = $runs + 1;\n"
      "  while ($hold == 1) { $spin = $spin + 1; }\n");
  // Setting $hold this late is in time, because the block halts at "begin:" until a Start: the
  // prologue has run once and $runs is still 0.
  SetVariableNumber("$hold", 1);
  EXPECT_TRUE(WaitForState(BlockState::kPausedAtRestart));
  EXPECT_EQ(Number("$runs"), 0);
  EXPECT_EQ(Number("$prologue"), 1);

  Send("Start");
  ASSERT_TRUE(WaitForNumber("$runs", 1));
  EXPECT_TRUE(WaitUntil([&] { return Number("$spin") > 0; }));
  Send("Pause");
  EXPECT_TRUE(WaitForState(BlockState::kPaused));
  // A statement under way may still finish, so the sample comes after a delay and one more
  // increment is tolerated: after a sample of 40, 41 passes and 42 fails.
  Pause(50);
  const double paused = Number("$spin");
  Pause(100);
  EXPECT_LE(Number("$spin"), paused + 1) << "a paused process runs nothing";
  Send("Start");  // Start on a paused process resumes it
  // Growth must exceed the tolerated late increment: from 40 the count has to reach 43.
  EXPECT_TRUE(WaitUntil([&] { return Number("$spin") > paused + 2; }));
  Send("Pause");
  EXPECT_TRUE(WaitForState(BlockState::kPaused));
  Send("Resume");
  // The process may already be counting here; a later sample only raises the mark it must pass.
  const double resumed = Number("$spin");
  EXPECT_TRUE(WaitUntil([&] { return Number("$spin") > resumed + 2; }));
  EXPECT_EQ(Number("$runs"), 1) << "resuming goes on where it was";

  Send("Stop");
  EXPECT_TRUE(WaitForState(BlockState::kFinished));
  Send("Start");
  ASSERT_TRUE(WaitForNumber("$runs", 2)) << "started again from its restart point";
  Send("Stop");
  EXPECT_TRUE(WaitForState(BlockState::kFinished));
  Send("Open");
  EXPECT_TRUE(WaitForState(BlockState::kPausedAtRestart)) << "Open rewinds and waits for a start";
  Send("Open");
  EXPECT_EQ(State(), BlockState::kPausedAtRestart);
  Send("Start");
  ASSERT_TRUE(WaitForNumber("$runs", 3));
  // Three runs but one prologue: every start enters at "begin:", not at the top of the cut.
  EXPECT_EQ(Number("$prologue"), 1);
}

TEST_F(ProcessVerbTest, RepeatedStartAndStopLoseNone) {
  StartWithProcess(
      "begin:\n"
      "  $runs = $runs + 1;\n");
  EXPECT_TRUE(WaitForState(BlockState::kPausedAtRestart));
  constexpr int kRounds = 25;
  for (int i = 1; i <= kRounds; ++i) {
    Send("Start");
    // A lost Start would leave $runs at i - 1 and time out here.
    ASSERT_TRUE(WaitForNumber("$runs", i)) << "round " << i;
    // Start leaves a process that still runs alone: the run first ends at
    // its restart point.
    ASSERT_TRUE(WaitForState(BlockState::kFinished)) << "round " << i;
    // The next round's Start must still count after this stop, so a stop left pending would show
    // there.
    if (i % 2 == 0) Send("Stop");  // a stop of a process that already finished
  }
  EXPECT_TRUE(WaitForState(BlockState::kFinished));
}

TEST_F(ProcessVerbTest, ButtonStartsItsOverProcessOnEnteringAndStopsItOnLeaving) {
  NoteGameWindowShown(true);
  Run("\nchapter main {\n"
      "  CreateName(\"btn\");\n"
      "  CreateName(\"btn/MouseUsual\");\n"
      "  CreateColor(\"btn/MouseUsual/img\", 0, 100, 100, 40, 40, #FF0000);\n"
      "  CreateName(\"btn/MouseOver\");\n"
      "  CreateProcess(\"btn/MouseOver/glow\", 0, 0, 0, \"glow\");\n"
      "  $created = 1;\n"
      "  while ($quit == 0) { }\n"
      "}\n"
      "cut glow {\n"
      "begin:\n"
      "  $glows = $glows + 1;\n"
      "  while ($quit == 0) { }\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$created", 1));
  ScriptBlock* glow = BlockNamed("glow");
  ASSERT_NE(glow, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return glow->state.load() == BlockState::kPausedAtRestart; }));
  const int32_t owner = MainContext().ownerId.load();
  // The picture is 40 by 40 at 100,100, so 10,10 misses it and 110,110 hits it.
  EXPECT_EQ(UpdateButtons(owner, 10, 10, "btn", 0), 0);
  EXPECT_EQ(Number("$glows"), 0);
  EXPECT_EQ(UpdateButtons(owner, 110, 110, "btn", 0), 0);
  ASSERT_TRUE(WaitForNumber("$glows", 1)) << "entering starts it";
  EXPECT_EQ(UpdateButtons(owner, 10, 10, "btn", 0), 0);
  EXPECT_TRUE(WaitUntil([&] { return glow->state.load() == BlockState::kFinished; })) << "leaving stops it";
  // Hover and window state live outside the fixture, so both are put back for later tests.
  ClearHoveredButton();
  NoteGameWindowShown(false);
}

}  // namespace
}  // namespace orv::testing_scripts
