// The game commands run by scripts: ClearScore, DateTime, SetShortcut,
// Escape, Reset, Exit, and the doors of Save, Load and DeleteSaveFile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/cursor_state.h"
#include "core/game_window.h"
#include "core/thread_table.h"
#include "core/settings.h"
#include "script/commands_game.h"
#include "script/system_hooks.h"
#include "script_run_fixture.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// The script runtime with the game commands in the command table, as the
// program's wiring puts them there.
class GameCommandTest : public testing_scripts::ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    InstallGameCommands();
  }
};

TEST_F(GameCommandTest, ClearScoreClearsTheHalfItsWholeWordNames) {
  struct Case {
    const char* word;
    bool localCleared, globalCleared;
  };
  const Case cases[] = {{"local", true, false},   {"GLOBAL", false, true}, {"All", true, true},
                        {"localx", false, false}, {"LOCA", false, false},  {"", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    SetVariableNumber("$keep", 1);
    SetVariableNumber("#keep", 1);
    Run(std::string("\nchapter main {\n  ClearScore(\"") + c.word + "\");\n  $done = 1;\n}\n");
    ASSERT_TRUE(WaitForNumber("$done", 1));
    EXPECT_EQ(Number("$keep"), c.localCleared ? 0 : 1);
    EXPECT_EQ(Number("#keep"), c.globalCleared ? 0 : 1);
    Stop();
    ClearLocalVariables();
    SetEngineState(kStateRunning);
  }
}

TEST_F(GameCommandTest, DateTimeStoresTheLocalTimeIntoTheNamesGiven) {
  const char* tz = std::getenv("TZ");
  const std::string saved = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t before = std::time(nullptr);
  Run("\nchapter main {\n"
      "  DateTime($y, $mo, $d, $h, $mi, $s);\n"
      "  DateTime(#y3, #mo3, #d3);\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  const std::time_t after = std::time(nullptr);
  std::tm t{};
  gmtime_r(&before, &t);
  std::tm u{};
  gmtime_r(&after, &u);
  // The command ran between the two readings of the clock.
  EXPECT_TRUE(Number("$y") == t.tm_year + 1900 || Number("$y") == u.tm_year + 1900);
  EXPECT_TRUE(Number("$mo") == t.tm_mon + 1 || Number("$mo") == u.tm_mon + 1);
  EXPECT_TRUE(Number("$d") == t.tm_mday || Number("$d") == u.tm_mday);
  const double seconds = Number("$h") * 3600 + Number("$mi") * 60 + Number("$s");
  const double from = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, to = u.tm_hour * 3600 + u.tm_min * 60 + u.tm_sec;
  if (from <= to) {
    EXPECT_GE(seconds, from);
    EXPECT_LE(seconds, to);
  }
  EXPECT_EQ(Number("#y3"), Number("$y"));
  EXPECT_EQ(Number("#d3"), Number("$d"));
  EXPECT_FALSE(FindVariable("#h3").has_value());
  if (tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  DeleteVariables("#");
}

TEST_F(GameCommandTest, SetShortcutTakesOneLetterOnly) {
  SetShortcutScript('Q', "");
  SetShortcutScript('B', "");
  Run("\nchapter main {\n"
      "  SetShortcut(\"q\", \"menu/quick.txt\");\n"
      "  SetShortcut(\"bb\", \"no.txt\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(GetShortcutScript('Q').value_or("?"), "menu/quick.txt");
  EXPECT_EQ(GetShortcutScript('q').value_or("?"), "menu/quick.txt");
  EXPECT_EQ(GetShortcutScript('B').value_or("?"), "");
}

TEST_F(GameCommandTest, EscapeLeavesAsManyBlocksAsItIsToldAndStopsAtTheLast) {
  struct Case {
    const char* levels;
    double sceneGoesOn;
  };
  // 2 ends the function and the scene that called it; 1 only the function;
  // 9 leaves the chapter that called the scene too, and stops there (the
  // script ends); 0 and a word do nothing.
  const Case cases[] = {{"2", 0}, {"1", 1}, {"9", 2}, {"0", -1}, {"two", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    Write("other.txt", std::string("\nscene s1 {\n"
                                   "  while (1) {\n"
                                   "    f();\n"
                                   "    $sceneGoesOn = 1;\n"
                                   "    while (1) { $spin = 1; }\n"
                                   "  }\n"
                                   "}\n"
                                   "function f() {\n"
                                   "  while (1) {\n"
                                   "    Escape(") + c.levels + ");\n"
                                   "    $functionGoesOn = 1;\n"
                                   "    while (1) { $spin = 1; }\n"
                                   "  }\n"
                                   "}\n");
    Run("\nchapter main {\n"
        "  call_scene other.txt->s1;\n"
        "  $done = 1;\n"
        "}\n");
    if (c.sceneGoesOn == 2) {
      const std::shared_ptr<Event> ended = ThreadEndedEvent(MainContext().thread);
      ASSERT_TRUE(ended);
      ASSERT_TRUE(WaitUntil([&] { return ended->IsSet(); }));
      EXPECT_EQ(Number("$functionGoesOn") + Number("$sceneGoesOn") + Number("$done"), 0);
    } else if (c.sceneGoesOn < 0) {
      ASSERT_TRUE(WaitForNumber("$functionGoesOn", 1));
      EXPECT_EQ(Number("$done"), 0);
    } else if (c.sceneGoesOn == 1) {
      ASSERT_TRUE(WaitForNumber("$sceneGoesOn", 1));
      EXPECT_EQ(Number("$functionGoesOn"), 0);
    } else {
      ASSERT_TRUE(WaitForNumber("$done", 1));
      EXPECT_EQ(Number("$functionGoesOn") + Number("$sceneGoesOn"), 0);
    }
    Stop();
    ClearLocalVariables();
    SetEngineState(kStateRunning);
  }
}

TEST_F(GameCommandTest, ResetRestartsTheGameAndItsWaitForTheCommandLockEndsOnQuit) {
  ASSERT_TRUE(TakeCommandLock());  // held elsewhere: Reset waits
  Run("\nchapter main {\n  $before = 1;\n  Reset();\n  $after = 1;\n}\n");
  ASSERT_TRUE(WaitForNumber("$before", 1));
  Pause(50);
  EXPECT_EQ(Engine().state.load(), kStateRunning) << "still waiting for the lock";
  const std::shared_ptr<Event> ended = ThreadEndedEvent(GetScriptRuntime().normalChain.thread);
  ASSERT_TRUE(ended);
  SignalQuit();
  // The script thread ends: the wait for the lock ended with the quit.
  EXPECT_TRUE(WaitUntil([&] { return ended->IsSet(); }));
  EXPECT_NE(Engine().state.load(), kStateStart) << "a quit is no restart";
  ReleaseCommandLock();
  Stop();
  InitEngineEvents();
  ClearLocalVariables();

  SetEngineState(kStateRunning);
  Run("\nchapter main {\n  Reset();\n  $after = 1;\n}\n");
  ASSERT_TRUE(WaitUntil([] { return Engine().state.load() == kStateStart; }));
  EXPECT_EQ(Engine().previousState.load(), kStateRunning);
  EXPECT_TRUE(Engine().commandLock.IsSet()) << "the lock is given back";
}

TEST_F(GameCommandTest, ExitWritesTheSharedDataAndQuits) {
  test::TempDir save;
  SetSaveFolder(save.path());
  SetSavingEnabled(1);
  Run("\nchapter main {\n  #seen = 1;\n  Exit();\n  $after = 1;\n}\n");
  ASSERT_TRUE(WaitUntil([] { return Quitting(); }));
  EXPECT_TRUE(save.Exists("common/val.kvf"));
  Stop();
  InitEngineEvents();
  SetSaveFolder("");
  DeleteVariables("#");
}

// Save and DeleteSaveFile reach the slot store through the hooks; whatever
// the store answers, the arrow comes back, and Save leaves the block past its
// statement, where a game loaded from the slot goes on.
TEST_F(GameCommandTest, SaveAndDeleteGiveTheArrowBackWhateverTheResult) {
  CursorState cursor;
  ASSERT_EQ(CreateCursorState(&cursor), 1);
  static std::vector<int32_t> calls;
  static size_t cursorAtSave = 0;
  calls.clear();
  SystemHooks& hooks = GetSystemHooks();
  const SystemHooks kept = hooks;
  hooks.saveGame = [](int32_t slot) -> int32_t {
    calls.push_back(slot);
    ScriptBlock* main = nullptr;
    for (ScriptBlock* b = &GetScriptRuntime().normalChain.firstBlock; b; b = b->next)
      if (b->inUse && b->name == "main") main = b;
    cursorAtSave = main ? main->resumeAt : 0;
    EXPECT_EQ(GetCurrentCursorId(), IDC_WAIT);
    return 0;
  };
  hooks.deleteSaveSlot = [](int32_t slot) -> int32_t {
    calls.push_back(-1000 - slot);
    EXPECT_EQ(GetCurrentCursorId(), IDC_WAIT);
    return 0;
  };
  const std::string script = "\nchapter main {\n  Save(3);\n  $a = 1;\n  DeleteSaveFile(4);\n  $done = 1;\n}\n";
  Run(script);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(calls, (std::vector<int32_t>{3, -1004}));
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  EXPECT_EQ(cursorAtSave, script.find("$a = 1") - 3) << "just past the Save statement's \";\"";
  hooks = kept;
  ReleaseCursorState();
}

// Load: slot 0 reads the "#" variables back from the shared file at once; a
// slot that is no number does nothing; any other slot goes to the request
// hook, and only a slot the hook holds turns the window busy and asks the main
// loop for the load, which ends the script run there.
TEST_F(GameCommandTest, LoadAsksForTheLoadOnlyForASlotThatIsHeld) {
  test::TempDir save;
  SetSaveFolder(save.path());
  SetSavingEnabled(1);
  SetVariableNumber("#seen", 5);
  ASSERT_EQ(SaveCommonData(), 1);
  static std::vector<std::pair<int32_t, int32_t>> calls;
  calls.clear();
  SystemHooks& hooks = GetSystemHooks();
  const SystemHooks kept = hooks;
  hooks.requestLoad = [](int32_t slot, int32_t deleteAfterLoad) -> int32_t {
    calls.emplace_back(slot, deleteAfterLoad);
    return slot == 4 ? 1 : 0;
  };
  PumpMessages(InputModeGame);
  Run("\nchapter main {\n  #seen = 1;\n  Load(0);\n  $a = #seen;\n  Load(x);\n  Load(2x);\n"
      "  Load(3, \"true\");\n  $b = 1;\n  Load(4, TRUE);\n  $c = 1;\n}\n");
  ASSERT_TRUE(WaitUntil([] { return Engine().state.load() == kStateLoadRequested; }));
  EXPECT_EQ(Number("$a"), 5) << "the shared file's value, read back at once";
  EXPECT_EQ(Number("$b"), 1) << "a refused slot lets the script go on";
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {4, 1}}));
  EXPECT_EQ(CurrentInputMode(), InputModeBusy);
  const std::shared_ptr<Event> ended = ThreadEndedEvent(GetScriptRuntime().normalChain.thread);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WaitUntil([&] { return ended->IsSet(); }));
  EXPECT_EQ(Number("$c"), 0) << "the run ends at the load it asked for";
  Stop();
  hooks = kept;
  SetSaveFolder("");
  DeleteVariables("#");
  ClearLocalVariables();
  PumpMessages(InputModeGame);
  SetEngineState(kStateRunning);
}

}  // namespace
}  // namespace orv
