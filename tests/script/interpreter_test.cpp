/*
 * Runs short scripts on the interpreter's own threads and checks the variables, block states and
 * command texts they leave behind. The usual path is to write a script, start it, wait for a
 * marker variable such as $done, and only then read results, because the test thread and the
 * script thread run side by side. Endless or flag-driven loops hold a script in place while its
 * state is examined. Command tests swap CreateTexture and CreateName for recording handlers that
 * pass their texts back through globals. The loop stack test works on a bare block without a
 * script.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "script/command_dispatch.h"
#include "script/control_statements.h"
#include "script_run_fixture.h"

namespace orv {
namespace {

using testing_scripts::ScriptRunTest;

// "表" (0x95 0x5C): a character whose trail byte is '\'.
const std::string kHyou = "\x95\x5C";

// In $b the closing quote follows the trail byte 0x5C directly. Read byte by byte, that pair would
// look like an escaped quote and the string would run on into the next lines.
TEST_F(ScriptRunTest, StatementsAssignAndStrayBytesAreSkipped) {
  Run("\nchapter main {\n"
      "  7 @ \xB1 " + kHyou + "\n"            // digits, '@', half-width kana, a double-byte character
      "  $a=1;\n"
      "  $b = \"x " + kHyou + "\";\n"          // the quoted blank stays, the trail byte does not escape the quote
      "  cut inner { $a = 5; }\n"              // a nested block is skipped, not run inline
      "  // $a = 6;\n"
      "  /* $a = 7; */\n"
      "  x = 2;\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  // The nested block and the two commented lines would have made it 5, 6 or 7.
  EXPECT_EQ(Number("$a"), 1);
  EXPECT_EQ(Text("$b"), "x " + kHyou);
}

// The callee waits on $release, which keeps the caller suspended long enough to look at both.
TEST_F(ScriptRunTest, CallSceneWaitsForTheCalleeAndFreesItsFile) {
  Write("other.txt",
        "\nscene s1 {\n"
        "  $b = $a;\n"
        "  $inside = 1;\n"
        "  while ($release == 0) { }\n"
        "}\n");
  Run("\nchapter main {\n"
      "  $a = 1;\n"
      "  call_scene other.txt->s1;\n"
      "  $a = $a + 10;\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$inside", 1));
  ScriptBlock* main = BlockNamed("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->state.load(), BlockState::kWaitingForCallee);
  // The called file sits in slot 1 while its scene runs.
  EXPECT_TRUE(MainContext().slots[1].used);
  EXPECT_EQ(Number("$a"), 1);
  SetVariableNumber("$release", 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$a"), 11);
  // The callee read $a before the caller went on to add 10.
  EXPECT_EQ(Number("$b"), 1);
  // Polled, so that the test does not rely on the slot being free by the time $done is seen.
  EXPECT_TRUE(WaitUntil([&] { return !MainContext().slots[1].used; }));
}

TEST_F(ScriptRunTest, NoStatementRunsWhileASystemScreenIsUp) {
  Run("\nchapter main {\n"
      "  while ($stop == 0) { $count = $count + 1; }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitUntil([] { return Number("$count") > 0; }));
  // Leaving the running state is what stops the loop; the script itself is not touched.
  SetEngineState(kStateSubScreen);
  // A statement already under way may finish (slowly, on a loaded machine):
  // wait until the count stands still, then make sure it stays.
  double frozen = Number("$count");
  // Up to 50 rounds of 100 ms; two equal readings in a row count as standing still.
  for (int i = 0; i < 50; ++i) {
    Pause(100);
    const double now = Number("$count");
    if (now == frozen) break;
    frozen = now;
  }
  Pause(300);
  EXPECT_EQ(Number("$count"), frozen);
  SetEngineState(kStateRunning);
  EXPECT_TRUE(WaitUntil([&] { return Number("$count") > frozen; }));
  SetVariableNumber("$stop", 1);
  EXPECT_TRUE(WaitForNumber("$done", 1));
}

// The begin label divides the block: statements before it run once, those after it run on each
// start request. The chapter only loads the file; the test starts the block by hand.
TEST_F(ScriptRunTest, ProcessRunsItsPrologueOnceAndCyclesFromBegin) {
  Run("\nchapter main {\n"
      "  $done = 1;\n"
      "}\n"
      "scene proc {\n"
      "  $pro = $pro + 1;\n"
      "begin:\n"
      "  $body = $body + 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  ScriptBlock* proc = BlockNamed("proc");
  ASSERT_NE(proc, nullptr);
  // The position and the state have to be set before the thread starts, since the thread works
  // from them.
  proc->resumeAt = proc->bodyStart;
  proc->state.store(BlockState::kRunning);
  ASSERT_NE(StartBlockThread(*proc), kNoThread);
  // The prologue has run and the block stops at the label, so $pro is 1 while $body is still 0.
  ASSERT_TRUE(WaitUntil([&] { return proc->state.load() == BlockState::kPausedAtRestart; }));
  EXPECT_EQ(Number("$pro"), 1);
  EXPECT_EQ(Number("$body"), 0);
  for (int run = 1; run <= 2; ++run) {
    // The first request finds the block paused at the label, the second finds it finished. Waiting
    // for kFinished each time keeps a request from arriving while the body still runs.
    RequestBlockState(*proc, static_cast<int32_t>(BlockState::kStartRequest));
    ASSERT_TRUE(WaitForNumber("$body", run)) << run;
    ASSERT_TRUE(WaitUntil([&] { return proc->state.load() == BlockState::kFinished; })) << run;
  }
  EXPECT_EQ(Number("$pro"), 1);
}

// Each construct writes its own variable, so a wrong branch shows by name. In the chain on $r the
// first test is false and the second true, which gives 2.
TEST_F(ScriptRunTest, ControlStatements) {
  Write("main.txt",
        "\nchapter main {\n"
        "  $i = 0;\n"
        "  while ($i < 3) { $i = $i + 1; $passes = $passes + 1; }\n"
        "  if (0) { $r = 1; } else if (1) { $r = 2; } else { $r = 3; }\n"
        "  if (1) { $s = 1; } else { $s = 2; }\n"
        "  if (0) { $t = 1; }\n"
        "  else { $t = 2; }\n"
        "  if (0) $u = 1;\n"
        "  $v = 1;\n"
        "  if ($v == 1) $w = 1;\n"
        "  $o = 0;\n"
        "  while ($o < 10) { $o = $o + 1; if ($o == 4) { break; } }\n"
        "  call c1;\n"
        "  call_cut c2;\n"
        "  $done = 1;\n"
        "  return;\n"
        "  $done = 2;\n"
        "}\n"
        "cut c1 { $c1 = 1; }\n"
        "cut c2 { $c2 = 1; }\n");
  // The hook captures nothing, so the counter is static; it is atomic because the script's thread
  // raises it.
  static std::atomic<int> nameNodes{0};
  nameNodes = 0;
  GetSceneHooks().createNameNode = [](std::string_view, int32_t, std::string_view, std::string_view text) {
    EXPECT_EQ(text, "CreateName(\"c2\");");
    ++nameNodes;
    return true;
  };
  ASSERT_EQ(StartMainScript(), 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  // Gives a block that wrongly ran past return the time to set $done to 2.
  Pause(50);
  EXPECT_EQ(Number("$done"), 1);  // return ended the block
  EXPECT_EQ(Number("$i"), 3);
  EXPECT_EQ(Number("$passes"), 3);
  EXPECT_EQ(Number("$r"), 2);
  EXPECT_EQ(Number("$s"), 1);
  EXPECT_EQ(Number("$t"), 2);
  EXPECT_EQ(Number("$u"), 0);  // the one-line form runs its statement only when true
  EXPECT_EQ(Number("$v"), 1);  // and never swallows the next one
  EXPECT_EQ(Number("$w"), 1);
  // The break sits in an if inside the while and still ends the loop at 4 instead of 10.
  EXPECT_EQ(Number("$o"), 4);
  EXPECT_EQ(Number("$c1"), 1);
  EXPECT_EQ(Number("$c2"), 1);
  EXPECT_EQ(nameNodes.load(), 1);  // call makes no scope node, call_cut does
  ScriptBlock* c1 = BlockNamed("c1");
  ScriptBlock* c2 = BlockNamed("c2");
  ASSERT_TRUE(c1 && c2);
  // A block run by call keeps an empty scope, while call_cut gives it one under its own name.
  EXPECT_EQ(c1->scope, "");
  EXPECT_EQ(c2->scope, "c2");
}

// A button test that chooses "pick" at once, and "yes" only after a left click.
bool ChooseButtons(int32_t, ScriptBlock* block, std::string_view path, int32_t) {
  if (path == "pick") return true;
  // Other paths, such as "nothing" and "no", are not chosen at all.
  return path == "yes" && block->lastInputCode == kInputLeftDown;
}

// In each pass "pick" is chosen without input, $picked goes up and the break skips $wrong = 2.
// $after then counts the pass; had the break left the while too, $after would be 0 and $k would
// stop at 1.
TEST_F(ScriptRunTest, BreakInsideSelectInsideWhileLeavesTheSelectOnly) {
  GetSceneHooks().updateButtons = ChooseButtons;
  Run("\nchapter main {\n"
      "  while ($k < 2) {\n"
      "    $k = $k + 1;\n"
      "    select {\n"
      "      case nothing: { $wrong = 1; }\n"
      "      case pick: { $picked = $picked + 1; break; $wrong = 2; }\n"
      "    }\n"
      "    $after = $after + 1;\n"
      "  }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$k"), 2);
  EXPECT_EQ(Number("$picked"), 2);
  EXPECT_EQ(Number("$after"), 2);
  EXPECT_EQ(Number("$wrong"), 0);
}

TEST_F(ScriptRunTest, SelectWaitsForAClick) {
  GetSceneHooks().updateButtons = ChooseButtons;
  Run("\nchapter main {\n"
      "  $ready = 1;\n"
      "  select {\n"
      "    case no: { $chosen = 2; }\n"
      "    case yes: { $chosen = 1; }\n"
      "  }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$ready", 1));
  Pause(100);
  EXPECT_EQ(Number("$chosen"), 0);  // waiting: nothing chosen without input
  // Click until the select has seen one (a click before its wait began is reset).
  EXPECT_TRUE(WaitUntil([] {
    // Sends a new click on every poll, then looks for the result.
    SignalWaitEvent(1, kInputLeftDown);
    return Number("$chosen") != 0;
  }));
  EXPECT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$chosen"), 1);
}

// Shared between the script threads that run the handlers and the test that reads the results,
// hence the atomic and the mutex.
std::atomic<int> g_textureRuns{0};
std::mutex g_textsMutex;
std::vector<std::string> g_texts;

// A create command as the image subsystem will write one: command lock,
// CommandText, arguments.
size_t RecordingCreate(CommandCall& call, std::string_view name, int argc) {
  CommandLockGuard lock;
  // Returning the unchanged cursor means the statement was not consumed, so the interpreter runs
  // it again.
  if (!lock.TryTake()) return call.cursor;
  CommandText text;
  text.Start(name);
  ArgumentList args;
  size_t cursor = call.cursor;
  // A failed statement is consumed without being recorded, and the script goes on behind it.
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  // The first argument is quoted and the rest are plain; the last closes the list. With argc 4 the
  // pieces are "a", then 1 and 2 with commas, then 3 with the bracket.
  for (int i = 0; i < argc; ++i) NextArgument(args, call.block, &text, i + 1 == argc ? ')' : ',', i == 0 ? ArgQuoted : ArgPlain);
  if (!text.ok()) return ConsumeFailedStatement(call);
  {
    std::lock_guard guard(g_textsMutex);
    g_texts.emplace_back(text.ok() ? std::string(text.view()) : "<failed>");
  }
  // Uses the local cursor, which the extraction has moved; call.cursor still marks the start.
  return CursorPastStatement(call, cursor);
}
size_t RecordingCreateTexture(CommandCall& call) {
  // Counted before the lock is tried, so refused attempts count as well.
  ++g_textureRuns;
  return RecordingCreate(call, "CreateTexture", 4);
}
size_t RecordingCreateName(CommandCall& call) { return RecordingCreate(call, "CreateName", 1); }

// Keeps the real handlers aside while the recording ones are installed, and starts each test with
// empty records.
class CommandScriptTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    g_textureRuns = 0;
    g_texts.clear();
    oldTexture_ = SetCommandHandler("CreateTexture", RecordingCreateTexture);
    oldName_ = SetCommandHandler("CreateName", RecordingCreateName);
  }
  void TearDown() override {
    // The base comes down before the old handlers return, so a script still running until then
    // meets the recording ones.
    ScriptRunTest::TearDown();
    SetCommandHandler("CreateTexture", oldTexture_);
    SetCommandHandler("CreateName", oldName_);
  }
  std::vector<std::string> Texts() {
    // Returns a copy, because a handler may add a text while the test compares.
    std::lock_guard guard(g_textsMutex);
    return g_texts;
  }
  CommandHandler oldTexture_ = nullptr;
  CommandHandler oldName_ = nullptr;
};

// The test itself holds the command lock. However many attempts were refused, only the one that
// got the lock leaves a text.
TEST_F(CommandScriptTest, BusyCommandLockRetriesTheStatementUntilReleased) {
  ASSERT_TRUE(TryTakeCommandLock());
  Run("\nchapter main {\n"
      "  CreateTexture(\"a\", 1, 2, 3);\n"
      "  $done = 1;\n"
      "}\n");
  EXPECT_TRUE(WaitUntil([] { return g_textureRuns.load() >= 3; }));  // tried again and again
  EXPECT_EQ(Number("$done"), 0);
  EXPECT_TRUE(Texts().empty());
  ReleaseCommandLock();
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Texts(), std::vector<std::string>{"CreateTexture(\"a\",1,2,3);"});
}

// Numbers are cut towards zero: 2.75 gives 2 and -2.75 gives -2, not -3. A parameter declared in
// quotes receives x without its quotes; a bare one keeps them, so the quoting argument doubles
// them in the last text.
TEST_F(CommandScriptTest, ArgumentsTakeVariablesAndFunctionParameters) {
  Run("\nchapter main {\n"
      "  $n = 2.75; $m = -2.75; $s = \"tex\";\n"
      "  CreateTexture(\"$s\", $n, $m, $n);\n"
      "  quoted(\"x\");\n"
      "  bare(\"x\");\n"
      "  Draw;\n"                     // not a command: read as an expression statement
      "  createName(\"lower\");\n"    // not a command either
      "  $done = 1;\n"
      "}\n"
      "function quoted(\"name\") { CreateName(\"a\"); CreateName(name); }\n"
      "function bare(name) { CreateName(name); }\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "CreateTexture(\"tex\",2,-2,2);",
                         "CreateName(\"a\");",
                         "CreateName(\"x\");",
                         "CreateName(\"\"x\"\");",
                     }));
}

TEST_F(CommandScriptTest, OversizedStatementsFailSilentlyAndAreConsumed) {
  const std::string big(2100, 'a');
  // With the command name, quotes and numbers the text would come to 15 + 2030 + 21 = 2066
  // characters.
  const std::string nearlyFull(2030, 'b');  // fits the list, not the CommandText with its quotes
  Run("\nchapter main {\n"
      "  CreateTexture(\"" + big + "\", 1, 2, 3); $after1 = 1;\n"
      "  CreateTexture(\"" + nearlyFull + "\", 11111, 22222, 33333); $after2 = 1;\n"
      "  f(\"" + big + "\"); $after3 = 1;\n"
      "  CreateTexture(ok, 1, 2, 3);\n"
      "  $done = 1;\n"
      "}\n"
      "function f(x) { $called = 1; }\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  // The bare word ok comes out quoted, as the handler asks for its first argument.
  EXPECT_EQ(Texts(), std::vector<std::string>{"CreateTexture(\"ok\",1,2,3);"});
  // Each marker stands right behind an oversized statement on the same line, so 3 means that none
  // of them swallowed its neighbour.
  EXPECT_EQ(Number("$after1") + Number("$after2") + Number("$after3"), 3);
  EXPECT_EQ(Number("$called"), 0);
}

// The inner rec(2) meets rec still running. It is passed over before its argument is stored, so
// #depth keeps the 1 of the outer call.
TEST_F(CommandScriptTest, CallingARunningFunctionIsSkipped) {
  Run("\nchapter main {\n"
      "  rec(1);\n"
      "  $done = 1;\n"
      "}\n"
      "function rec(#depth) { $calls = $calls + 1; rec(2); }\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$calls"), 1);
  EXPECT_EQ(Number("#depth"), 1);
}

TEST_F(CommandScriptTest, ReplayRunsOnlyCreateAndLoadCommandsAndNeverReportsABusyLockAsSuccess) {
  ScriptContext& context = MainContext();
  size_t cursor = 0;
  EXPECT_EQ(RunCommandText("top", context, "Wait(10);", cursor, 50), 0);
  EXPECT_EQ(RunCommandText("top", context, "userFunction(1);", cursor, 50), 0);
  ASSERT_TRUE(TryTakeCommandLock());
  EXPECT_EQ(RunCommandText("top", context, "CreateTexture(\"a\",1,2,3);", cursor, 100), 0);
  // The cursor has not moved, so the same text can be tried again once the lock is free.
  EXPECT_EQ(cursor, 0u);
  ReleaseCommandLock();
  const std::string replay = "CreateTexture(\"a\",1,2,3);";
  EXPECT_EQ(RunCommandText("top", context, replay, cursor, 1000), 1);
  // On success the cursor stands behind the closing semicolon, and the recorded text equals the
  // one replayed.
  EXPECT_EQ(cursor, replay.size());
  EXPECT_EQ(Texts(), std::vector<std::string>{replay});
}

TEST(LoopStacks, NinthWhileLevelReplacesTheEighth) {
  auto block = std::make_unique<ScriptBlock>();
  for (size_t i = 1; i <= 9; ++i) PushWhileLevel(*block, i * 10, i * 10 + 5);
  // The depth is the index of the innermost level, and eight slots give 7 at most. The ninth push
  // therefore overwrites slot 7, where 80 stood, with 90 and leaves slot 6 at 70.
  EXPECT_EQ(block->whileDepth, 7);
  EXPECT_EQ(block->whileStart[6], 70u);
  EXPECT_EQ(block->whileStart[7], 90u);  // the eighth level's entry was replaced
  CloseWhileLevel(*block);
  EXPECT_EQ(block->whileDepth, 6);
  EXPECT_EQ(block->whileStart[7], 0u);
  // A select statement keeps its slot when it comes back, a new one takes the first free slot.
  EXPECT_EQ(RegisterSelectLevel(*block, 100), 0);
  EXPECT_EQ(RegisterSelectLevel(*block, 200), 1);
  block->selectEnd[1] = 250;
  EXPECT_EQ(RegisterSelectLevel(*block, 200), 1);
  // Coming back must not wipe the end already stored for this select.
  EXPECT_EQ(block->selectEnd[1], 250u);
  EXPECT_EQ(RegisterSelectLevel(*block, 100), 0);
  // Fills slots 2 to 7 with 302 to 307, which makes slot 7 the current one that 999 then replaces.
  for (size_t i = 2; i < 8; ++i) RegisterSelectLevel(*block, 300 + i);
  EXPECT_EQ(RegisterSelectLevel(*block, 999), 7);  // full: the current slot is reused
  EXPECT_EQ(block->selectStart[7], 999u);
}

// Goes through the refusals one by one while a scenario loop counts, then lets one request through
// and checks that the loop goes on afterwards.
TEST_F(ScriptRunTest, SubScriptRequestsAndRefusals) {
  static std::atomic<bool> frameThread{true};
  GetSceneHooks().frameThreadRunning = [] { return frameThread.load(); };
  Write("menu.txt", "\nchapter main {\n  $menu = $menu + 1;\n  $menu_state = 1;\n}\n");
  Run("\nchapter main {\n"
      "  while ($stop == 0) { $count = $count + 1; }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitUntil([] { return Number("$count") > 0; }));

  EXPECT_EQ(RequestSubScript(""), 0);
  SetVariableNumber("$SYSTEM_menu_lock", 1);
  EXPECT_EQ(RequestSubScript("menu.txt"), 0);  // menu locked
  SetVariableNumber("$SYSTEM_menu_lock", 0);
  // Nothing had been accepted before this, so a refused request also starts the waiting time. That
  // is why the later steps pause for 350 ms first.
  EXPECT_EQ(RequestSubScript("menu.txt"), 0);  // too soon after the last one
  Pause(350);
  Engine().skipFlag.store(1);
  EXPECT_EQ(RequestSubScript("menu.txt"), 0);  // only turns skipping off
  EXPECT_EQ(Engine().skipFlag.load(), 0);
  Pause(350);
  ASSERT_TRUE(TryTakeCommandLock());
  EXPECT_EQ(RequestSubScript("menu.txt"), 0);  // a command runs
  Pause(350);
  SetVariableNumber("$flag", 1);
  // With a flag variable named, the busy lock is no refusal: the flag drops to 0 and the answer is
  // 1, yet menu.txt does not run, as $menu shows.
  EXPECT_EQ(RequestSubScript("menu.txt", "$flag"), 1);  // taken by clearing the flag
  EXPECT_EQ(Number("$flag"), 0);
  ReleaseCommandLock();
  EXPECT_EQ(Number("$menu"), 0);

  Pause(350);
  ASSERT_EQ(RequestSubScript("menu.txt"), 1);
  ASSERT_TRUE(WaitForNumber("$menu", 1));
  // The state returns to running by itself once the menu script has ended.
  EXPECT_TRUE(WaitUntil([] { return Engine().state.load() == kStateRunning; }));
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
  const double before = Number("$count");
  EXPECT_TRUE(WaitUntil([&] { return Number("$count") > before; }));  // the scenario goes on
  SetVariableNumber("$stop", 1);
  EXPECT_TRUE(WaitForNumber("$done", 1));
}

}  // namespace
}  // namespace orv
