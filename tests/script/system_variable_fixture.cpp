/*
 * Puts the engine into a known state before each system-variable test and records what the tested
 * code asks of its hooks. SetUp resets variables, tunings, settings and modes, then
 * InstallRecordingHooks clears the one shared HookRecord and installs lambdas that write to it.
 * Window messages go to an in-memory source that Posted empties, and message boxes are collected
 * in boxes. TearDown takes the hooks, the handlers and the message source away again.
 */
#include "system_variable_fixture.h"

#include "platform/clock.h"
#include "script/system_variables.h"

namespace orv::test {

// A single record for the whole process, because the hook lambdas capture nothing and need a fixed
// place to write to.
HookRecord& Recorded() {
  static HookRecord record;
  return record;
}

void InstallRecordingHooks() {
  Recorded() = HookRecord{};
  SystemHooks& h = GetSystemHooks();
  // Starting from an empty set also drops hooks that a test installed for itself, such as
  // hardwareInterpolation.
  h = SystemHooks{};
  h.refreshSoundClassVolumes = [] { Recorded().calls.push_back("refreshSound"); };
  h.setTextInterval = [](int32_t v) { Recorded().calls.push_back("textInterval " + std::to_string(v)); };
  h.reloadTextIcon = [](int kind, std::string_view text) {
    Recorded().calls.push_back("textIcon " + std::to_string(kind) + " " + std::string(text));
  };
  h.setFrameLayer = [](const std::vector<std::string>& names) {
    Recorded().calls.push_back("setFrameLayer");
    Recorded().frameLayer = names;
  };
  h.clearFrameLayer = [] { Recorded().calls.push_back("clearFrameLayer"); };
  h.setAutoModeIcon = [](int v) { Recorded().calls.push_back("autoIcon " + std::to_string(v)); };
  h.setWaitIcon = [](int v) { Recorded().calls.push_back("waitIcon " + std::to_string(v)); };
  SceneHooks& s = GetSceneHooks();
  s = SceneHooks{};
  s.framesRunning = [] { return Recorded().framesRunning; };
  // Zero stops the frames and any other value starts them; the framesRunning hook reads the same
  // flag back, so the two agree.
  s.suspendFrames = [](int resume) {
    Recorded().suspendCalls.push_back(resume);
    Recorded().framesRunning = resume != 0;
  };
  s.frameIntervalMs = [] { return uint32_t{16}; };
}

void SystemVariableTest::SetUp() {
  SetSystemVariableHandlers({ApplySystemVariableTable, InitSystemVariableTable});
  InitEngineEvents();
  InitLockTable();
  ResetTunings();
  ClearSettings();
  ClearGlobalVariables();
  ClearLocalVariables();
  ResetEngineModes();
  SetSceneHideFlag(false);
  Engine().skipFlag = 0;
  Engine().autoModeFlag = 0;
  Engine().playSpeedIndex = kSpeedNormalIndex;
  Engine().state = kStateRunning;
  InstallRecordingHooks();
  source = std::make_shared<InMemoryMessageSource>();
  InstallMessageSource(source);
  PumpMessages(InputModeGame);
  GetGameWindow().fullScreen = 0;
  // Answers OK at once, so no test waits for a user. The lambda holds this, so TearDown has to
  // remove it before the fixture is destroyed.
  SetMessageBoxHandlerForTesting([this](const MessageBoxQuery& q) {
    boxes.push_back(q);
    return kIdOk;
  });
  // Done last, so a signal raised by the steps above is not taken for a change made by the test.
  Engine().variablesChangedEvent.Reset();
}

void SystemVariableTest::TearDown() {
  SetSystemVariableHandlers({});
  SetMessageBoxHandlerForTesting(nullptr);
  InstallMessageSource(nullptr);
  GetSystemHooks() = SystemHooks{};
  GetSceneHooks() = SceneHooks{};
  SetSceneHideFlag(false);
  SetFullSceneUpdate(false);
  Engine().skipFlag = 0;
  Engine().autoModeFlag = 0;
  ResetTunings();
  ClearSettings();
}

std::vector<Message> SystemVariableTest::Posted() {
  std::vector<Message> out;
  Message m;
  while (source->Poll(m)) out.push_back(m);
  return out;
}

}  // namespace orv::test
