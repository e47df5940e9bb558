/*
 * Builds the surroundings of a window test and takes them down again, and implements the helpers
 * that send input and read back its effects. Messages go through an in-memory queue to the real
 * handlers, whose calls into the engine land in lambdas that answer from the fixture's fields or
 * append to calls. Those lambdas hold the fixture's this pointer, so they are installed on a
 * prepared state and must be replaced before the fixture goes away.
 */
#include "window_fixture.h"

#include "platform/message_box.h"
#include "core/variable_store.h"
#include "core/wait_events.h"

namespace orv::test {

void WindowTest::SetUp() {
  EngineTest::SetUp();
  scopedClock = std::make_unique<ScopedClock>(&clock);
  ResetInputState();
  ClearVarsAndEvents();
  CreateCursorState(&cursorState);
  source = std::make_shared<InMemoryMessageSource>();
  InstallMessageSource(source);
  Engine().state.store(kStateRunning);

  InputServices in;
  // Reads the field at call time, so a test can change the answer after SetUp.
  in.framesRunning = [this] { return framesRunning; };
  in.canOpenSystemMenu = [this] { return menuCanOpen; };
  in.setSkipMode = [this](int on) {
    Engine().skipFlag.store(on);
    calls.push_back("skip " + std::to_string(on));
  };
  in.applyAutoMode = [this] {
    // A missing variable counts as 0 here, not as Var's usual -1.
    Engine().autoModeFlag.store(Var("$SYSTEM_text_auto", 0));
    calls.push_back("auto");
  };
  in.textErased = [this] { return textErased; };
  in.setTextErase = [this](int on) {
    textErased = on != 0;
    calls.push_back("erase " + std::to_string(on));
  };
  in.advanceTextNodes = [this] {
    calls.push_back("advance");
    return advances;
  };
  in.openBacklogOnInput = [this](int trigger) {
    calls.push_back("backlog " + std::to_string(trigger));
    return backlogResult;
  };
  in.invalidateBacklogRect = [this] { return backlogShown; };
  in.requestSubScript = [this](const std::string& name, const std::string& flag) {
    calls.push_back("sub " + name + "|" + flag);
    return 1;
  };
  in.shortcutScript = [this](char letter) {
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so letter keys in shortcuts must be lower
    // case to be found.
    auto it = shortcuts.find(static_cast<char>(letter | 0x20));
    return it == shortcuts.end() ? std::string() : it->second;
  };
  in.menuScript = [] { return std::string("menu.txt"); };
  // Counted apart from calls, so redraw marks do not show up in the recorded actions.
  in.markScreenDirty = [this] { ++dirtyMarks; };
  in.openSaveFolder = [this] { calls.push_back("savefolder"); };
  in.skipLock = [this] { return skipLock; };
  in.autoIgnoreKeyCancel = [this] { return autoIgnoreKeyCancel; };
  SetInputServices(std::move(in));

  WindowServices ws;
  ws.closeScript = [this] { return closeScript; };
  ws.windowFullLock = [this] { return windowFullLock; };
  ws.resumeSceneMedia = [this](int) { calls.push_back("resume media"); };
  SetWindowServices(std::move(ws));
  GetGameWindow().fullScreen.store(0);
  GetGameWindow().windowModeSwitches.store(0);

  PumpMessages(InputModeGame);
}

void WindowTest::TearDown() {
  SetMessageBoxHandlerForTesting(nullptr);
  CloseWaitEvents();
  ClearGlobalVariables();
  ClearLocalVariables();
  InstallMessageSource(nullptr);
  // Empty services drop the lambdas that point at this fixture.
  SetInputServices({});
  SetWindowServices({});
  ReleaseCursorState();
  scopedClock.reset();
  EngineTest::TearDown();
}

void WindowTest::Feed(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  // With the queue empty, the one message pumped below is the one posted here.
  ASSERT_EQ(source->Pending(), 0u) << "a message is already waiting";
  PostGameMessage(code, wParam, lParam);
  ASSERT_EQ(PumpOneMessage(), 1);
}

// Each key gets the same 0x1C, so only wParam tells keys apart.
void WindowTest::KeyDown(uint32_t key, bool repeat) { Feed(WM_KEYDOWN, key, MakeKeyParam(0x1C, repeat, false)); }
void WindowTest::KeyUp(uint32_t key) { Feed(WM_KEYUP, key, MakeKeyParam(0x1C, true, true)); }

int32_t WindowTest::Var(const std::string& name, int32_t missing) {
  std::optional<ScriptVariable> v = FindVariable(name);
  // The cast drops the fraction, so 1.7 reads as 1. A stored value equal to missing looks the same
  // as no variable.
  return v ? static_cast<int32_t>(v->value) : missing;
}

bool WindowTest::EventSet(int code) {
  Event* e = GetWaitEvent(code);
  // False also covers a code without an event and a closed table.
  return e && e->IsSet();
}

void WindowTest::ClearVarsAndEvents() {
  ClearGlobalVariables();
  ClearLocalVariables();
  CloseWaitEvents();
  ASSERT_TRUE(CreateWaitEvents());
}

// Leaves the fake switches, the engine flags and the clock as they are.
void WindowTest::ClearInputRecords() {
  ClearVarsAndEvents();
  calls.clear();
  dirtyMarks = 0;
}

bool WindowTest::Pending(uint32_t code) {
  Message m;
  bool found = false;
  std::vector<Message> keep;
  // Empties the queue before anything is posted back; posting inside this loop would keep it from
  // ending. The messages return in the order they were taken.
  while (source->Poll(m)) {
    if (m.code == code) found = true;
    keep.push_back(std::move(m));
  }
  for (Message& k : keep) source->Post(std::move(k));
  return found;
}

}  // namespace orv::test
