#include <gtest/gtest.h>

#include <algorithm>

#include "core/input_bridge.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using InputTest = WindowTest;

bool Has(const std::vector<std::string>& calls, const std::string& c) {
  return std::find(calls.begin(), calls.end(), c) != calls.end();
}

struct KeyCase {
  uint32_t key;
  const char* variable;  // nullptr: the key has none
  int code;              // pressed on key-down, released on key-up
  bool anyInputOnDown;   // 768 on key-down
};

// Every key of the table: its variable and wait codes, down then up. Frames do
// not run, so no engine action gets in the way.
TEST_F(InputTest, EachKeySetsItsVariableAndWaitCodes) {
  const KeyCase cases[] = {
      {VK_TAB, nullptr, 261, false},
      {VK_RETURN, "$SYSTEM_keydown_enter", 257, false},
      {VK_SHIFT, "$SYSTEM_keydown_shift", 259, true},
      {VK_CONTROL, "$SYSTEM_keydown_ctrl", 260, true},
      {VK_ESCAPE, "$SYSTEM_keydown_esc", 262, true},
      {VK_SPACE, "$SYSTEM_keydown_space", 258, true},
      {VK_PRIOR, "$SYSTEM_keydown_pageup", 1285, true},
      {VK_NEXT, "$SYSTEM_keydown_pagedown", 1286, true},
      {VK_END, "$SYSTEM_keydown_end", 1288, true},
      {VK_HOME, "$SYSTEM_keydown_home", 1287, true},
      {VK_LEFT, "$SYSTEM_keydown_left", 1283, true},
      {VK_UP, "$SYSTEM_keydown_up", 1281, true},
      {VK_RIGHT, "$SYSTEM_keydown_right", 1284, true},
      {VK_DOWN, "$SYSTEM_keydown_down", 1282, true},
      {'A', "$SYSTEM_keydown_a", 1296, true},
      {'Q', "$SYSTEM_keydown_q", 1296, true},
      {'Z', "$SYSTEM_keydown_z", 1296, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    ClearInputRecords();
    Later();
    KeyDown(c.key);
    if (c.variable) {
      EXPECT_EQ(Var(c.variable), 1);
    }
    EXPECT_TRUE(EventSet(c.code));
    EXPECT_EQ(EventSet(768), c.anyInputOnDown);
    if (c.key == VK_ESCAPE) {
      Message m;
      ASSERT_TRUE(source->Poll(m));
      EXPECT_EQ(m.code, WM_CLOSE) << "Escape asks to close";
    }
    ClearVarsAndEvents();
    InputSignalWaitEvent(1, c.code);
    KeyUp(c.key);
    if (c.variable) {
      EXPECT_EQ(Var(c.variable), 0);
    }
    EXPECT_FALSE(EventSet(c.code));
    EXPECT_TRUE(EventSet(768));
    if (c.key == VK_RETURN) {
      EXPECT_TRUE(EventSet(273));
      EXPECT_EQ(Var("$SYSTEM_XBOX360_button_a_down"), -1) << "not cleared on release";
    }
    EXPECT_EQ(source->Pending(), 0u);
  }
}

TEST_F(InputTest, EnterThatAdvancesTextSetsNothingElse) {
  framesRunning = menuCanOpen = advances = true;
  KeyDown(VK_RETURN);
  EXPECT_TRUE(Has(calls, "advance"));
  EXPECT_EQ(Var("$SYSTEM_XBOX360_button_a_down"), 1);
  EXPECT_EQ(Var("$SYSTEM_keydown_enter"), -1);
  EXPECT_FALSE(EventSet(257));
  EXPECT_FALSE(EventSet(768));
  EXPECT_EQ(inputPressFlag.load(), 0);

  // Nothing to advance: the press reaches the script.
  advances = false;
  Later();
  KeyDown(VK_RETURN);
  EXPECT_EQ(Var("$SYSTEM_keydown_enter"), 1);
  EXPECT_TRUE(EventSet(257));
  EXPECT_EQ(inputPressFlag.load(), 1);
  KeyUp(VK_RETURN);
  EXPECT_EQ(inputPressFlag.load(), 0);
}

TEST_F(InputTest, EnterEndsSkipThenShowsTextThenEndsAutoMode) {
  framesRunning = menuCanOpen = true;
  Engine().skipFlag.store(1);
  textErased = true;
  KeyDown(VK_RETURN);
  EXPECT_EQ(calls, std::vector<std::string>{"skip 0"});
  EXPECT_TRUE(EventSet(257)) << "not advanced, so the press goes on to the script";

  calls.clear();
  Later();
  KeyDown(VK_RETURN);
  EXPECT_EQ(calls, std::vector<std::string>{"erase 0"});
  EXPECT_GT(dirtyMarks, 0);

  calls.clear();
  Engine().autoModeFlag.store(1);
  Later();
  KeyDown(VK_RETURN);
  EXPECT_EQ(calls, std::vector<std::string>{"auto"});
  EXPECT_EQ(Var("$SYSTEM_text_auto"), 0);
  EXPECT_EQ(Engine().autoModeFlag.load(), 0);

  // With "$SYSTEM_auto_ignore_key_cancel" auto mode stays and the text advances.
  calls.clear();
  Engine().autoModeFlag.store(1);
  autoIgnoreKeyCancel = true;
  Later();
  KeyDown(VK_RETURN);
  EXPECT_EQ(calls, std::vector<std::string>{"advance"});
}

// Two Spaces 50 ms apart: the second is ignored; 70 ms apart both toggle.
TEST_F(InputTest, SpaceIsDebounced) {
  framesRunning = menuCanOpen = true;
  KeyDown(VK_SPACE);
  EXPECT_TRUE(textErased);
  EXPECT_EQ(clock.slept, 100u);
  KeyUp(VK_SPACE);
  clock.Advance(50);
  KeyDown(VK_SPACE);
  EXPECT_TRUE(textErased) << "second press within 64 ms dropped";
  EXPECT_EQ(Var("$SYSTEM_keydown_space"), 0);
  KeyUp(VK_SPACE);

  clock.Advance(70);
  KeyDown(VK_SPACE);
  EXPECT_FALSE(textErased);
  KeyUp(VK_SPACE);
  clock.Advance(70);
  KeyDown(VK_SPACE);
  EXPECT_TRUE(textErased);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "erase 1"), 2);
}

// The window between presses is measured from the last accepted one, so a
// held key repeating every 30 ms acts every 64 ms or more.
TEST_F(InputTest, RepeatsActAtMostEvery64Ms) {
  int accepted = 0;
  for (int i = 0; i < 10; ++i) {
    ClearVarsAndEvents();
    KeyDown(VK_DOWN, i > 0);
    if (EventSet(1282)) ++accepted;
    clock.Advance(30);
  }
  EXPECT_EQ(accepted, 4);  // at 0, 90, 180, 270 ms
}

TEST_F(InputTest, CtrlTapTogglesSkipAndHoldSkipsWhileHeld) {
  framesRunning = menuCanOpen = true;
  // Tap: on, and it stays on after the release.
  KeyDown(VK_CONTROL);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 1);
  // The next tap turns it off.
  Later();
  KeyDown(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0);

  // Hold: the repeats keep it on, the release ends it.
  Later();
  KeyDown(VK_CONTROL);
  for (int i = 0; i < 3; ++i) {
    Later();
    KeyDown(VK_CONTROL, true);
    EXPECT_EQ(Engine().skipFlag.load(), 1);
  }
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0);

  // Hold without repeats (X11 and Wayland repeat no modifier): the time the
  // key was down tells it from a tap.
  Later();
  KeyDown(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 1);
  clock.Advance(1500);
  EXPECT_EQ(Engine().skipFlag.load(), 1) << "skips while held";
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0) << "the release ends it";
  // A held press that turned skip off leaves it off; a short one still toggles.
  Later();
  KeyDown(VK_CONTROL);
  clock.Advance(100);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 1);
  Later();
  KeyDown(VK_CONTROL);
  clock.Advance(1500);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0);

  // "$SYSTEM_skip_lock" keeps skip mode from starting.
  skipLock = true;
  Later();
  KeyDown(VK_CONTROL);
  EXPECT_EQ(Engine().skipFlag.load(), 0);
  EXPECT_EQ(Var("$SYSTEM_keydown_ctrl"), 1);
}

TEST_F(InputTest, EscapePostsCloseOnlyForRealKeysOrWhileFramesRun) {
  Feed(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(source->Pending(), 0u) << "lParam 0 and no frames: no close";
  framesRunning = true;
  Later();
  Feed(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(Pending(WM_CLOSE));
}

TEST_F(InputTest, LetterRunsItsShortcutScript) {
  shortcuts['g'] = "short_g.txt";
  KeyDown('G');
  EXPECT_EQ(calls, std::vector<std::string>{"sub short_g.txt|"});
  Later();
  KeyDown('H');
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(Var("$SYSTEM_keydown_h"), 1);
}

TEST_F(InputTest, F1OpensTheSaveFolderWithoutDebounce) {
  KeyDown(VK_F1);
  KeyDown(VK_F1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "savefolder"), 2);
}

TEST_F(InputTest, UpAndPageUpOpenTheBacklogFirst) {
  backlogResult = 1;
  KeyDown(VK_UP);
  EXPECT_EQ(calls, std::vector<std::string>{"backlog 38"});
  EXPECT_EQ(Var("$SYSTEM_keydown_up"), 1);
  EXPECT_FALSE(EventSet(1281));
  EXPECT_FALSE(EventSet(768));
  Later();
  KeyDown(VK_PRIOR);
  EXPECT_FALSE(EventSet(1285));
  Later();
  KeyDown(VK_DOWN);
  EXPECT_EQ(calls.size(), 2u) << "Down never asks the backlog";
  EXPECT_TRUE(EventSet(1282));
}

TEST_F(InputTest, Wheel) {
  const uintptr_t up = MakeWheelParam(kWheelDelta, 0);
  const uintptr_t down = MakeWheelParam(-kWheelDelta, 0);
  // Skip on: only skip off and a pause.
  Engine().skipFlag.store(1);
  Feed(WM_MOUSEWHEEL, up);
  EXPECT_EQ(Engine().skipFlag.load(), 0);
  EXPECT_EQ(clock.slept, 500u);
  EXPECT_EQ(Var("$SYSTEM_mousewheel_up"), -1);
  // Hidden text window: only shown.
  textErased = true;
  Feed(WM_MOUSEWHEEL, up);
  EXPECT_FALSE(textErased);
  EXPECT_EQ(Var("$SYSTEM_mousewheel_up"), -1);

  framesRunning = menuCanOpen = true;
  Later();
  Feed(WM_MOUSEWHEEL, up);
  EXPECT_EQ(Var("$SYSTEM_mousewheel_up"), 1);
  EXPECT_TRUE(EventSet(1025));
  EXPECT_TRUE(Engine().variablesChangedEvent.IsSet());
  // Within 64 ms the variable is set, the event is not.
  clock.Advance(64);
  Feed(WM_MOUSEWHEEL, down);
  EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), 1);
  EXPECT_FALSE(EventSet(1026));
  // Down advances text when it can; otherwise 1026.
  advances = true;
  Later();
  Feed(WM_MOUSEWHEEL, down);
  EXPECT_FALSE(EventSet(1026));
  advances = false;
  Later();
  Feed(WM_MOUSEWHEEL, down);
  EXPECT_TRUE(EventSet(1026));
  // WM_VSCROLL is served the same way.
  ClearVarsAndEvents();
  Later();
  Feed(WM_VSCROLL, up);
  EXPECT_TRUE(EventSet(1025));
}

TEST_F(InputTest, RightButtonOpensMenuOrBacklogAndSetsItsVariable) {
  Feed(WM_RBUTTONDOWN);
  EXPECT_EQ(calls, std::vector<std::string>{"sub menu.txt|$SYSTEM_menu_enable"});
  EXPECT_EQ(Var("$SYSTEM_r_button_down"), 1);
  EXPECT_TRUE(EventSet(770));
  EXPECT_TRUE(EventSet(768));
  Feed(WM_RBUTTONUP);
  EXPECT_EQ(Var("$SYSTEM_r_button_down"), 0);
  EXPECT_TRUE(EventSet(772));
  EXPECT_FALSE(EventSet(770));
  EXPECT_EQ(clock.slept, 100u);

  calls.clear();
  backlogShown = 1;
  Feed(WM_RBUTTONDOWN);
  EXPECT_EQ(calls, std::vector<std::string>{"backlog 516"});

  // Skip on: skip off and nothing else.
  calls.clear();
  ClearVarsAndEvents();
  Engine().skipFlag.store(1);
  Feed(WM_RBUTTONDOWN);
  EXPECT_EQ(calls, std::vector<std::string>{"skip 0"});
  EXPECT_EQ(Var("$SYSTEM_r_button_down"), -1);
}

TEST_F(InputTest, LeftButton) {
  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  EXPECT_EQ(Var("$SYSTEM_l_button_down"), 1);
  EXPECT_TRUE(EventSet(769));
  EXPECT_EQ(inputPressFlag.load(), 1);
  Feed(WM_LBUTTONUP);
  EXPECT_EQ(Var("$SYSTEM_l_button_down"), 0);
  EXPECT_EQ(inputPressFlag.load(), 0);
  EXPECT_TRUE(EventSet(771));
  EXPECT_FALSE(EventSet(769));

  // A click that advances text goes no further.
  ClearInputRecords();
  framesRunning = menuCanOpen = advances = true;
  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  EXPECT_EQ(Var("$SYSTEM_l_button_down"), -1);
  EXPECT_FALSE(EventSet(769));
}

// A click on a hidden text window shows it, unless the hand cursor says a
// button is under the mouse: then the click goes on to the button.
TEST_F(InputTest, LeftClickOnHiddenTextWindow) {
  framesRunning = menuCanOpen = true;
  textErased = true;
  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  EXPECT_FALSE(textErased);
  EXPECT_EQ(inputPressFlag.load(), 1);
  EXPECT_TRUE(EventSet(768));
  EXPECT_FALSE(EventSet(769));
  EXPECT_EQ(Var("$SYSTEM_l_button_down"), -1);

  textErased = true;
  cursorState.cursorId.store(IDC_HAND);
  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  EXPECT_TRUE(textErased);
  EXPECT_TRUE(Has(calls, "advance"));
  EXPECT_TRUE(EventSet(769));
}

TEST_F(InputTest, MouseMoveClearsPressFlagUnlessLeftHeldAndCachesPosition) {
  inputPressFlag.store(1);
  Feed(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(10, 20));
  EXPECT_EQ(inputPressFlag.load(), 1);
  Feed(WM_MOUSEMOVE, 0, MakePointParam(-5, 575));
  EXPECT_EQ(inputPressFlag.load(), 0);
  EXPECT_TRUE(EventSet(768));
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, 575);
}

}  // namespace
}  // namespace orv::test
