// The evaluator's built-in functions, called through expressions as scripts
// call them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "core/archive.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/lock_table.h"
#include "platform/message.h"
#include "core/preload_table.h"
#include "kvapack.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "script/builtin_arguments.h"
#include "core/expression.h"
#include "script/script_block.h"
#include "script/system_hooks.h"
#include "script/system_variables.h"
#include "core/variable_store.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "\x82\xA0\x82\xA2\x82\xA4" is "あいう"; "\x83\x41" is "ア" (its trail byte is 'A').
const std::string kAiu = "\x82\xA0\x82\xA2\x82\xA4";

// The function registry, variables, hooks and engine state outlive a single test, so every test
// starts with no global or local variables and the running state, and hands back default hooks and
// handlers when it ends.
class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuiltinFunctions();
    SetSystemVariableHandlers({ApplySystemVariableTable, InitSystemVariableTable});
    ClearGlobalVariables();
    ClearLocalVariables();
    // IsInterrupt() depends on this state: the last row of the text table expects it to answer 0
    // while the engine runs.
    Engine().state = kStateRunning;
  }
  void TearDown() override {
    // Assigning a fresh SystemHooks drops whatever hook a test installed, such as the
    // saveSlotExists lambda, so the next test does not call it.
    GetSystemHooks() = SystemHooks{};
    SetSystemVariableHandlers({});
  }
  // Returns only the number half of the result, which is 0 for a call that gives a text; use
  // EvalText for those. A null block evaluates outside any script block.
  static double Eval(const std::string& text, ScriptBlock* block = nullptr) {
    return EvaluateText(text, block).number;
  }
  static std::string EvalText(const std::string& text) { return EvaluateText(text).text; }
};

// Lengths and positions count characters, not bytes: $t is six bytes long but Strlen gives 3.
// Strstr counts from 1 so that 0 can mean "not found", while Substr counts from 0: Substr($t,1,5)
// skips one character and returns the two that are left, although five were asked for.
TEST_F(BuiltinsTest, TextFunctionsStepWholeCharacters) {
  SetVariableText("$t", kAiu);
  SetVariableNumber("$n", 12345);
  // With $pattern, String takes its format from a variable. A conversion without an argument stays
  // in the text as written ("1 %d"), and %d reads a text by its leading digits, so "7x" gives 7
  // and "x" gives 0.
  SetVariableText("$pattern", "%s=%d");
  // The literal "\x83\x41" "A" is split in two because a hex escape takes every hex digit that
  // follows it, so an unsplit \x41A would be one escape.
  struct {
    const char* expression;
    double number;
    std::string text;
  } cases[] = {
      {"Strlen(\"abc\")", 3, ""},
      {"Strlen($t)", 3, ""},
      {"Strlen($n)", 0, ""},  // a number variable counts as empty
      {"Strstr(\"abcabc\",\"ca\")", 3, ""},
      {"Strstr(\"abcabc\",\"x\")", 0, ""},
      {"Strstr(\"\",\"a\")", 0, ""},
      {"Strstr(\"\x83\x41\",\"A\")", 0, ""},  // a trail byte never matches
      {"Strstr(\"x\x83\x41" "A\",\"A\")", 3, ""},
      {"Substr($t,1,5)", 0, "\x82\xA2\x82\xA4"},
      {"Substr($t,-4,1)", 0, "\x82\xA0"},  // a negative start counts as 0
      {"Substr($t,0,0)", 0, ""},
      {"Substr($t,0,-1)", 0, ""},
      {"Substr($t,9,1)", 0, ""},
      {"String(\"%d%%\",50)", 0, "50%%"},
      {"String(\"%d %d\",1)", 0, "1 %d"},
      {"String($pattern,$t,$n)", 0, kAiu + "=12345"},
      {"String(\"%s|%d|%d\",\"12\",\"7x\",\"x\")", 0, "12|7|0"},
      {"Integer(-2.7)", -2, ""},
      {"Integer(3.9)+1", 4, ""},
      {"Platform()", 0, ""},
      {"!IsInterrupt()", 1, ""},  // state 256
  };
  // Both halves are compared in every row, so a number result must leave the text empty and a text
  // result must leave the number 0.
  for (const auto& c : cases) {
    ExprValue v = EvaluateText(c.expression);
    EXPECT_EQ(v.number, c.number) << c.expression;
    EXPECT_EQ(v.text, c.text) << c.expression;
  }
}

TEST_F(BuiltinsTest, RandomDrawsFromTheEnginesGenerator) {
  EXPECT_EQ(Eval("Random(0)"), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Eval("Random(1)"), 0);
  // The source yields 7, 14, 21, and the bound takes the remainder: 7 % 10 is 7, 14 % 10 is 4, and
  // 21 with -10 is 1. Treating the bound as unsigned would give 21 in the last call.
  uint32_t next = 0;
  SetRandomSourceForTesting([&] { return next += 7; });
  EXPECT_EQ(Eval("Random(10)"), 7);
  EXPECT_EQ(Eval("Random(10)"), 4);  // no reseeding: the sequence goes on
  EXPECT_EQ(Eval("Random(-10)"), 1);
  // The lambda refers to the local variable next, so it must be removed before this test returns.
  SetRandomSourceForTesting(nullptr);
}

TEST_F(BuiltinsTest, TimeIsCalendarSeconds) {
  double now = static_cast<double>(std::time(nullptr));
  // The clock is read twice, once here and once in the expression, so the second may change in
  // between; the tolerance covers that.
  EXPECT_NEAR(Eval("Time()"), now, 2);
}

TEST_F(BuiltinsTest, ArraysAndVariableValue) {
  SetVariableText("$name", "alice");
  SetVariableNumber("$k", 9);
  // Each value chooses its own type: "TRUE" is stored as the number 1, other texts stay texts, and
  // a variable passes on its number or text.
  Eval("Array(\"$a\",1,\"TRUE\",\"word\",$name,$k,\"\")");
  EXPECT_EQ(FindVariable("$a/0")->value, 1);
  EXPECT_EQ(FindVariable("$a/1")->value, 1);
  EXPECT_EQ(FindVariable("$a/2")->text, "word");
  EXPECT_EQ(FindVariable("$a/3")->text, "alice");
  EXPECT_EQ(FindVariable("$a/4")->value, 9);
  EXPECT_EQ(FindVariable("$a/4")->type, kVarNumber);
  EXPECT_EQ(FindVariable("$a/5")->type, kVarNone);  // an empty text stores the number 0
  // Six values were passed but Count answers 5, because the kVarNone element $a/5 is not counted.
  EXPECT_EQ(Eval("Count(\"$a\")"), 5);

  // AssocArray gives keys to elements by position. "TRUE" leaves an empty key yet still takes
  // index 1, so "blue" belongs to element 2 and the assignment through that key lands in $m/2.
  Eval("AssocArray(\"$m\",\"red\",\"TRUE\",\"blue\")");
  EXPECT_EQ(FindVariable("$m/0")->key, "red");
  EXPECT_EQ(FindVariable("$m/1")->key, "");
  Eval("$m[\"blue\"]=5");
  EXPECT_EQ(FindVariable("$m/2")->value, 5);

  Eval("DeleteArray(\"$a\")");
  EXPECT_EQ(Eval("Count(\"$a\")"), 0);

  // The sigil and the name are joined to find the variable, here "$" and "k". A third argument
  // writes the variable first, and the call then answers the new value; "TRUE" is again written as
  // the number 1.
  EXPECT_EQ(Eval("VariableValue(\"$\",\"k\")"), 9);
  EXPECT_EQ(EvalText("VariableValue(\"$\",\"name\")"), "alice");
  EXPECT_EQ(EvalText("VariableValue(\"$\",\"name\",\"bob\")"), "bob");
  EXPECT_EQ(FindVariable("$name")->text, "bob");
  EXPECT_EQ(Eval("VariableValue(\"#\",\"fresh\",\"TRUE\")"), 1);
  EXPECT_EQ(FindVariable("#fresh")->type, kVarNumber);
  EXPECT_EQ(Eval("VariableValue(\"x\",\"k\")"), 0);  // no sigil
  // A write to a system variable is applied.
  Eval("VariableValue(\"$\",\"SYSTEM_text_speed\",250)");
  EXPECT_FLOAT_EQ(FindVariable("$SYSTEM_text_speed")->value, 250);
}

// Queries whose owners are not built yet read their arguments and answer 0;
// so do the scene queries for a node that does not exist.
TEST_F(BuiltinsTest, PendingQueriesReadTheirArgumentsAndAnswerZero) {
  // The final 7 is added only if every call before it consumes its arguments and lets the
  // evaluation go on, and a single nonzero answer would shift the total.
  EXPECT_EQ(Eval("RemainTime(\"a\")+DurationTime(\"a\")+PassageTime(\"a\")+ScrollbarValue(\"a\")"
                 "+SoundAmplitude(\"a\")+EnableBacklog()+BacklogRow()+BacklogLine()+ExistSave(1)"
                 "+MountSavedata(1)+EnableDirect3DHAL()+WriteImage(\"x.kvi\")+ImageHorizon(\"a\")+7"),
            7);
  // The hook's lambda captures nothing, so it can reach this variable only because it is static.
  static int32_t asked = 0;
  GetSystemHooks().saveSlotExists = [](int32_t slot) {
    asked = slot;
    return int32_t{1};
  };
  SetVariableText("$slot", "12");
  EXPECT_EQ(Eval("ExistSave($slot)"), 1);  // a text variable read as an integer
  EXPECT_EQ(asked, 12);
}

// A relative name gets the block's scope and a "/" in front, while a leading "@" keeps the name as
// it is. Without a block, or with an empty scope, no stray "/" may appear.
TEST_F(BuiltinsTest, NodeArgumentsJoinTheBlocksScope) {
  ScriptBlock block;
  block.scope = "win";
  EXPECT_EQ(builtin_args::Node(ExprValue{0, "text", false}, &block).path, "win/text");
  EXPECT_EQ(builtin_args::Node(ExprValue{0, "@alias", false}, &block).path, "@alias");
  EXPECT_EQ(builtin_args::Node(ExprValue{0, "text", false}, nullptr).path, "text");
  block.scope.clear();
  EXPECT_EQ(builtin_args::Node(ExprValue{0, "text", false}, &block).path, "text");
}

// The answer is 1 for a file that can be read, 0 for one that exists but cannot be opened, and -1
// for one that is not found. An archive's content is addressed by the archive's name without its
// extension, so pack.kva holds "pack/inside.txt".
TEST_F(BuiltinsTest, AvailableFileTellsReadableUnreadableAndMissing) {
  test::TempGameDir game;
  std::vector<uint8_t> packed;
  ASSERT_TRUE(kvapack::BuildArchive({{"inside.txt", {'h', 'i'}}}, kvapack::PackOptions{}, packed));
  game.Write("pack.kva", std::string(packed.begin(), packed.end()));
  ASSERT_EQ(MountArchives(), 1);
  game.Write("loose.txt", "x");
  game.Write("preloaded.txt", "p");
  // Preloading has to come before the unlink: afterwards the memory copy is the only one, so an
  // answer of 1 below can come from nowhere else.
  ASSERT_EQ(PreloadFile("preloaded.txt", false), 1);
  ASSERT_EQ(unlink(game.Path("preloaded.txt").c_str()), 0);  // read from memory now
  game.Write("locked.txt", "secret");
  chmod(game.Path("locked.txt").c_str(), 0);
  SetVariableText("$missing", "nowhere.txt");
  EXPECT_EQ(Eval("AvailableFile(\"loose.txt\")"), 1);
  EXPECT_EQ(Eval("AvailableFile(\"pack/inside.txt\")"), 1);
  EXPECT_EQ(Eval("AvailableFile(\"preloaded.txt\")"), 1);
  // The superuser can open a file whatever its mode bits say, so the check would fail when the
  // tests run as root.
  if (geteuid() != 0) {
    EXPECT_EQ(Eval("AvailableFile(\"locked.txt\")"), 0);
  }
  EXPECT_EQ(Eval("AvailableFile(\"nowhere.txt\")"), -1);
  EXPECT_EQ(Eval("AvailableFile($missing)"), -1);
  EXPECT_EQ(EvalText("ReadFile(\"loose.txt\")"), "x");
  chmod(game.Path("locked.txt").c_str(), 0600);
  // Preloaded data and mounted archives are not tied to the temporary directory's lifetime, so
  // they are dropped here before it goes.
  UnloadPreloadedFile("");
  UnmountArchives();
}

// Lets the window functions run without a real window: messages go to an in-memory source served
// by the test's own thread, so a call and the check of what it posted happen on one thread.
class WindowBuiltinsTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    InitLockTable();
    source = std::make_shared<InMemoryMessageSource>();
    InstallMessageSource(source);  // this thread serves the window
    PumpMessages(InputModeGame);
  }
  void TearDown() override {
    // A test's handler refers to that test's locals, which no longer exist at this point, so it
    // must not stay installed.
    SetMessageBoxHandlerForTesting(nullptr);
    InstallMessageSource(nullptr);
    BuiltinsTest::TearDown();
  }
  std::shared_ptr<InMemoryMessageSource> source;
};

// The answers are numbered by button: cancel 0, ok 1, yes 2, no 3, abort 4, retry 5, ignore 6.
// Button and icon words match in either case, and an unknown word falls back to a plain OK box
// without an icon.
TEST_F(WindowBuiltinsTest, MessageShowsTheBoxAndNumbersTheAnswer) {
  MessageBoxQuery shown;
  int answer = 0;
  // The handler takes the place of the box. It captures answer by reference, so the loop can
  // change the simulated button for each row without installing it again.
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    shown = q;
    return answer;
  });
  struct {
    const char* call;
    uint32_t style;
    int answer;
    double result;
  } cases[] = {
      {"Message(\"cap\",\"text\")", kMbOk, kIdOk, 1},
      {"Message(\"cap\",\"text\",\"yesno\",\"question\")", kMbYesNo | kMbIconQuestion, kIdYes, 2},
      {"Message(\"cap\",\"text\",\"YesNo\",\"Question\")", kMbYesNo | kMbIconQuestion, kIdNo, 3},
      {"Message(\"cap\",\"text\",\"okcancel\",\"stop\")", kMbOkCancel | kMbIconError, kIdCancel, 0},
      {"Message(\"cap\",\"text\",\"abortretryignore\",\"exclamation\")", kMbAbortRetryIgnore | kMbIconWarning,
       kIdAbort, 4},
      {"Message(\"cap\",\"text\",\"ABORTRETRYIGNORE\")", kMbAbortRetryIgnore, kIdIgnore, 6},
      {"Message(\"cap\",\"text\",\"retrycancel\",\"information\")", kMbRetryCancel | kMbIconInformation, kIdRetry,
       5},
      {"Message(\"cap\",\"text\",\"yesnocancel\")", kMbYesNoCancel, kIdCancel, 0},
      {"Message(\"cap\",\"text\",\"other\",\"other\")", kMbOk, kIdOk, 1},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    EXPECT_EQ(Eval(c.call), c.result) << c.call;
    // The topmost bit is masked out, so the rows state only the buttons and the icon.
    EXPECT_EQ(shown.style & ~kMbTopmost, c.style) << c.call;
    EXPECT_EQ(shown.caption, "cap");
    EXPECT_EQ(shown.text, "text");
  }
}

// Key names match in either case, and a single letter is posted as its upper-case key code: "a"
// gives 65, not 97. An empty name posts nothing.
TEST_F(WindowBuiltinsTest, KickShortcutPostsTheKey) {
  struct {
    const char* call;
    int posted;  // -1: nothing
  } cases[] = {{"KickShortcut(\"escape\")", 27}, {"KickShortcut(\"Space\")", 32},
               {"KickShortcut(\"a\")", 65},      {"KickShortcut(\"\")", -1}};
  for (const auto& c : cases) {
    Eval(c.call);
    Message m;
    if (c.posted < 0) {
      EXPECT_FALSE(source->Poll(m)) << c.call;
      continue;
    }
    ASSERT_TRUE(source->Poll(m)) << c.call;
    EXPECT_EQ(m.code, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>(c.posted)) << c.call;
    EXPECT_EQ(m.lParam, 1);
    // Empties the queue, so that nothing left from this call is taken for the next row's key or
    // breaks the row that expects no message.
    while (source->Poll(m)) {
    }
  }
}

}  // namespace
}  // namespace orv
