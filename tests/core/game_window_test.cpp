#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/window_focus.h"
#include "platform/message_box.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using GameWindowTest = WindowTest;

struct CloseCase {
  const char* name;
  int32_t state;
  int skip;
  const char* closeScript;
  bool quits;
  const char* call;  // the one engine action expected, or ""
};

// The close rules: only state 256 acts, skip mode first, then the close
// script, else quitting. "$SYSTEM_buttondown_close" and 768 every time.
TEST_F(GameWindowTest, CloseRules) {
  const CloseCase cases[] = {
      {"quit", kStateRunning, 0, "", true, ""},
      {"script", kStateRunning, 0, "close.txt", false, "sub close.txt|"},
      {"skip", kStateRunning, 1, "close.txt", false, "skip 0"},
      {"system screen", kStateSubScreen, 0, "", false, ""},
      {"system screen with skip", kStateSubScreen, 1, "", false, ""},
      {"loading", kStateLoading, 0, "", false, ""},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineForTest();
    ClearInputRecords();
    Engine().state.store(c.state);
    Engine().skipFlag.store(c.skip);
    closeScript = c.closeScript;
    clock.slept = 0;
    Feed(WM_CLOSE);
    EXPECT_EQ(Var("$SYSTEM_buttondown_close"), 1);
    EXPECT_TRUE(EventSet(768));
    EXPECT_EQ(Quitting(), c.quits);
    if (c.quits) {
      EXPECT_TRUE(Engine().quitEvent.IsSet());
    }
    if (*c.call) {
      EXPECT_EQ(calls, std::vector<std::string>{c.call});
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(clock.slept, c.skip && c.state == kStateRunning ? 0u : 100u);
  }
}

TEST_F(GameWindowTest, BusyAndMinimalHandlersIgnoreCloseAndKeys) {
  PumpMessages(InputModeBusy);
  EXPECT_EQ(CurrentInputMode(), InputModeBusy);
  Feed(WM_CLOSE);
  KeyDown(VK_SPACE);
  EXPECT_FALSE(Quitting());
  EXPECT_EQ(Var("$SYSTEM_buttondown_close"), -1);
  EXPECT_EQ(Var("$SYSTEM_keydown_space"), -1);

  PumpMessages(0);
  Feed(WM_CLOSE);
  EXPECT_FALSE(Quitting());
  Feed(WM_RBUTTONUP);
  EXPECT_TRUE(EventSet(772)) << "the minimal handler serves the right-button release";
}

// PumpMessages drains what is pending with the old handler, then switches.
TEST_F(GameWindowTest, PumpMessagesDrainsBeforeSwitching) {
  PumpMessages(InputModeBusy);
  PostGameMessage(WM_CLOSE);
  PostGameMessage(WM_KEYDOWN, VK_SHIFT, MakeKeyParam(0x2A, false, false));
  PumpMessages(InputModeGame);
  EXPECT_EQ(source->Pending(), 0u);
  EXPECT_FALSE(Quitting());
  EXPECT_EQ(Var("$SYSTEM_keydown_shift"), -1);
  KeyDown(VK_SHIFT);
  EXPECT_EQ(Var("$SYSTEM_keydown_shift"), 1);
}

// A switch from another thread drains nothing there and is seen by the main
// thread's next dispatch.
TEST_F(GameWindowTest, HandlerSwitchFromAnotherThread) {
  PumpMessages(InputModeBusy);
  PostGameMessage(WM_KEYDOWN, VK_SHIFT, MakeKeyParam(0x2A, false, false));
  std::thread other([] { PumpMessages(InputModeGame); });
  other.join();
  EXPECT_EQ(source->Pending(), 1u);
  EXPECT_EQ(PumpOneMessage(), 1);
  EXPECT_EQ(Var("$SYSTEM_keydown_shift"), 1);
}

TEST_F(GameWindowTest, QuittingSendsEverythingToTheDefaultHandler) {
  SignalQuit();
  KeyDown(VK_SHIFT);
  EXPECT_EQ(Var("$SYSTEM_keydown_shift"), -1);
}

// A 1041 request from a script thread: the box shows "a\nb" as two lines and
// the answer returns to the sender.
TEST_F(GameWindowTest, MessageBoxRequestFromAnotherThread) {
  std::string shownText, shownCaption;
  uint32_t shownStyle = 0;
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    shownText = q.text;
    shownCaption = q.caption;
    shownStyle = q.style;
    return kIdYes;
  });
  std::atomic<intptr_t> answer{-1};
  std::thread sender([&] { answer = RequestMessageBox(kMbYesNo, "cap", "a\\nb"); });
  while (PumpOneMessage() == 1 && answer.load() == -1 && shownText.empty()) {
  }
  sender.join();
  SetMessageBoxHandlerForTesting(nullptr);
  EXPECT_EQ(answer.load(), kIdYes);
  EXPECT_EQ(shownText, "a\nb");
  EXPECT_EQ(shownCaption, "cap");
  EXPECT_EQ(shownStyle, kMbYesNo | kMbTopmost);
}

TEST_F(GameWindowTest, MessageBoxTextKeepsDoubleByteCharacters) {
  std::string shown;
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    shown = q.text;
    return 1;
  });
  // "表n\n": 0x95 0x5C is one character whose trail byte is a backslash.
  EXPECT_EQ(RequestMessageBox(0, "", "\x95\x5Cn\\n"), 1) << "sent on the main thread: served at once";
  SetMessageBoxHandlerForTesting(nullptr);
  EXPECT_EQ(shown, "\x95\x5Cn\n");
}

// A sender never hangs: quitting or its own stop ends the wait.
TEST_F(GameWindowTest, SentMessageWaitEndsOnQuitOrStop) {
  std::atomic<bool> stop{false};
  std::atomic<intptr_t> stopped{-1};
  std::thread a([&] {
    Message m;
    m.code = kMsgSetWindowMode;
    m.wParam = 1;
    stopped = SendGameMessage(std::move(m), [&] { return stop.load(); });
  });
  stop = true;
  a.join();
  EXPECT_EQ(stopped.load(), 0);

  std::atomic<intptr_t> quit{-1};
  std::thread b([&] { quit = RequestMessageBox(0, "c", "t"); });
  SignalQuit();
  b.join();
  EXPECT_EQ(quit.load(), 0);
  EXPECT_EQ(GetGameWindow().windowModeSwitches.load(), 0) << "nothing was served";
}

TEST_F(GameWindowTest, SetWindowMode) {
  // wParam 0 toggles; the full-screen lock keeps the window as it is.
  windowFullLock = true;
  Feed(kMsgSetWindowMode, 0);
  EXPECT_EQ(GetGameWindow().fullScreen.load(), 0);
  EXPECT_EQ(GetGameWindow().windowModeSwitches.load(), 0);
  EXPECT_TRUE(calls.empty());

  windowFullLock = false;
  Feed(kMsgSetWindowMode, 0);
  EXPECT_EQ(GetGameWindow().fullScreen.load(), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"resume media"});
  Feed(kMsgSetWindowMode, 0);
  EXPECT_EQ(GetGameWindow().fullScreen.load(), 0);
  // wParam 1 enters full screen, and the busy handler serves it too.
  PumpMessages(InputModeBusy);
  windowFullLock = true;
  Feed(kMsgSetWindowMode, 1);
  EXPECT_EQ(GetGameWindow().fullScreen.load(), 1);
  EXPECT_EQ(GetGameWindow().windowModeSwitches.load(), 3);
}

TEST_F(GameWindowTest, MovieHandlerAsksOnlyWhenAllowed) {
  bool stoppable = false, breakPlay = false;
  std::vector<std::string> movie;
  WindowServices& ws = GetWindowServices();
  ws.movieStoppableByInput = [&] { return stoppable; };
  ws.breakPlayMovie = [&] { return breakPlay; };
  ws.pauseMovie = [&] { movie.push_back("pause"); };
  ws.resumeMovie = [&] { movie.push_back("resume"); };
  ws.stopMovie = [&] { movie.push_back("stop"); };
  int answer = 7;  // No
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery&) { return answer; });
  PumpMessages(InputModeMovie);

  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  KeyDown(VK_RETURN);
  EXPECT_TRUE(movie.empty());
  breakPlay = true;
  KeyDown(VK_RETURN);
  EXPECT_EQ(movie, (std::vector<std::string>{"pause", "resume"}));
  stoppable = true;
  answer = kIdYes;
  movie.clear();
  Feed(WM_LBUTTONDOWN, MK_LBUTTON);
  EXPECT_EQ(movie, (std::vector<std::string>{"pause", "stop"}));
  EXPECT_FALSE(Quitting());
  Feed(WM_CLOSE);
  EXPECT_TRUE(Quitting()) << "Yes to the quit question ends the game";
  SetMessageBoxHandlerForTesting(nullptr);
}

TEST_F(GameWindowTest, CursorIdAndRefresh) {
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  ChangeCursor(IDC_WAIT);
  EXPECT_EQ(GetCurrentCursorId(), IDC_WAIT);
  EXPECT_TRUE(Pending(WM_SETCURSOR));
  EXPECT_EQ(PumpOneMessage(), 1);

  ReleaseCursorState();
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW) << "no cursor state yet";
  ChangeCursor(IDC_HAND);
  EXPECT_EQ(source->Pending(), 0u);

  // From another thread: the warp goes to the main thread, and a mouse-move
  // record at the same point wakes it.
  Feed(WM_MOUSEMOVE, 0, MakePointParam(300, 200));
  std::thread other([] { RefreshCursorPos(); });
  other.join();
  Message warp, move;
  ASSERT_TRUE(source->Poll(warp));
  ASSERT_TRUE(source->Poll(move));
  EXPECT_EQ(warp.code, kMsgMainThreadCall);
  EXPECT_EQ(move.code, WM_MOUSEMOVE);
  EXPECT_EQ(PointParamX(move.lParam), 300);
  EXPECT_EQ(PointParamY(move.lParam), 200);
}

// The window is in front from the moment it is shown until the windowing
// system reports a focus loss, whichever handler serves it.
TEST_F(GameWindowTest, ForegroundFollowsTheFocusReports) {
  NoteGameWindowShown(false);
  EXPECT_FALSE(IsGameWindowForeground());
  NoteGameWindowShown(true);
  EXPECT_TRUE(IsGameWindowForeground()) << "no focus report yet";
  PumpMessages(InputModeBusy);
  Feed(WM_ACTIVATE, 0);
  EXPECT_FALSE(IsGameWindowForeground());
  PumpMessages(InputModeGame);
  Feed(WM_ACTIVATE, 1);
  EXPECT_TRUE(IsGameWindowForeground());
  Feed(WM_ACTIVATE, 0);
  NoteGameWindowShown(true);
  EXPECT_TRUE(IsGameWindowForeground()) << "a window shown again starts in front";
  NoteGameWindowShown(false);
  EXPECT_FALSE(IsGameWindowForeground());
}

}  // namespace
}  // namespace orv::test
