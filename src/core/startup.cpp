/*
 * Runs the engine's life cycle from tables of steps: start-up, game start, game stop and shutdown.
 * WinMain runs the start-up chain, then a loop that reacts to the engine state, and runs the
 * shutdown chain whether or not the earlier stages succeeded. Start-up leaves the state at
 * kStateStart, which makes the loop's first pass start the game. The initialised flag, version
 * code and system information are shared between threads, the first two as atomics and the last
 * behind a mutex.
 */
#include "core/startup.h"

#include <atomic>
#include <mutex>

#include "core/archive.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "core/startup_steps.h"
#include "core/thread_table.h"
#include "core/tunings.h"
#include "platform/cpu_check.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/string_table.h"

namespace orv {
namespace {

std::atomic<int32_t> gEngineInitialised{0};
std::atomic<int32_t> gOsVersionCode{0};
std::mutex gInfoMutex;
SystemInformation gInfo;

// StartEngine must stay first: it clears gInfo, which ReadSystemInformation fills later, and its
// checks can end start-up before a window exists.
ChainStep gStartupChain[] = {
    {"StartEngine", StartEngine},
    {"InitTrigTables", InitTrigTables},
    {"BuildLumaTables", BuildLumaTables},
    {"LoadMenuBar", LoadMenuBar},
    {"ResetWindowHandlers", ResetWindowHandlers},
    {"CreateGameWindow", CreateGameWindow},
    {"CreateD3DDevice", CreateD3DDevice},
    {"InitPresenter", InitPresenter},
    {"ReadSystemInformation", ReadSystemInformation},
    {"InitGlyphCache", InitGlyphCache},
    {"InitBacklog", InitBacklog},
};

// InitLockTable appears here although StartEngine already calls it, because StopAllThreads in the
// stop chain tears the lock table down before a restart.
ChainStep gGameStartChain[] = {
    {"ReadSystemIni", ReadSystemIni},
    {"InitLockTable", InitLockTable},
    {"InitBlendWorkers", InitBlendWorkers},
    {"InitDirectSound", InitDirectSound},
    {"LoadTextSettings", LoadTextSettings},
    {"StartSceneEngine", StartSceneEngine},
    {"StartMainScript", StartMainScript},
};

ChainStep gGameStopChain[] = {
    {"StopSceneEngine", StopSceneEngine},
    {"StopScriptThreads", StopScriptThreads},
    {"ReleaseDirectSound", ReleaseDirectSound},
    {"StopBlendWorkers", StopBlendWorkers},
    {"StopAllThreads", StopAllThreads},
};

// Threads are stopped before the presenter, menu bar and backlog are released. StopEngine comes
// last because it signals quit and releases the display device.
ChainStep gShutdownChain[] = {
    {"StopSceneEngine", StopSceneEngine},
    {"StopScriptThreads", StopScriptThreads},
    {"ReleaseDirectSound", ReleaseDirectSound},
    {"StopBlendWorkers", StopBlendWorkers},
    {"StopAllThreads", StopAllThreads},
    {"ReleasePresenter", ReleasePresenter},
    {"ReleaseWindowDCs", ReleaseWindowDCs},
    {"ReleaseMenuBar", ReleaseMenuBar},
    {"FreeBacklog", FreeBacklog},
    {"StopEngine", StopEngine},
};

int PumpOneMessageStep() { return PumpOneMessage(); }

// RunMainLoop picks these by index, so their positions are fixed: 0 runs on a load request, 1 and
// 2 on every pass.
ChainStep gMainLoopSteps[] = {
    {"LoadGameWithLoadingImage", LoadGameWithLoadingImage},
    {"PumpOneMessage", PumpOneMessageStep},
    {"RecoverLostDevice", RecoverLostDevice},
};

// Runs steps in order; false at the first that fails.
bool RunChain(std::span<ChainStep> chain) {
  for (const ChainStep& step : chain)
    if (!step.run()) return false;
  return true;
}

}  // namespace

// These spans are writable views of the arrays themselves, so a step replaced through one is what
// the run functions call next.
std::span<ChainStep> StartupChain() { return gStartupChain; }
std::span<ChainStep> GameStartChain() { return gGameStartChain; }
std::span<ChainStep> GameStopChain() { return gGameStopChain; }
std::span<ChainStep> ShutdownChain() { return gShutdownChain; }
std::span<ChainStep> MainLoopSteps() { return gMainLoopSteps; }

int WinMain() {
  if (RunStartup() == 0 && EngineInitialised()) {
    if (RunMainLoop() == 0) {
      RunShutdown();
      return 0;
    }
  }
  RunShutdown();
  return 1;
}

int RunStartup() {
  if (!RunChain(gStartupChain)) return 1;
  SetEngineState(kStateStart);
  return 0;
}

int RunMainLoop() {
  EngineState& e = Engine();
  while (!Quitting()) {
    // The state is read once per pass, so a change made by StartGame or a message is acted on in
    // the next pass.
    int32_t state = e.state.load();
    if (state == kStateStart) {
      if (!StartGame()) return 1;
    } else if (state == kStateLoadRequested) {
      gMainLoopSteps[0].run();
    }
    gMainLoopSteps[1].run();
    gMainLoopSteps[2].run();
  }
  return 0;
}

int RunShutdown() {
  // Results are ignored so that one failing step cannot keep the later ones from releasing their
  // resources.
  for (const ChainStep& step : gShutdownChain) step.run();
  return 0;
}

// Returns 1 for success, unlike RunStartup and RunMainLoop, where 0 is success. The stop chain
// runs only when a game was already going, as on a restart; a first start finds kStateNone and
// skips it.
int StartGame() {
  int32_t previous = Engine().previousState.load();
  if (previous == kStateRunning || previous == kStateSubScreen)
    for (const ChainStep& step : gGameStopChain) step.run();
  if (!RunChain(gGameStartChain)) return 0;
  SetEngineState(kStateRunning);
  return 1;
}

bool EngineInitialised() { return gEngineInitialised.load() != 0; }

int StartEngine() {
  if (EngineInitialised()) return 1;
  EngineState& e = Engine();
  e.state.store(kStateNone);
  e.previousState.store(kStateNone);
  e.skipFlag.store(0);
  e.autoModeFlag.store(0);
  gOsVersionCode.store(0);
  {
    std::lock_guard<std::mutex> guard(gInfoMutex);
    gInfo = SystemInformation();
  }
  if (!CheckCpuFeatures()) return 0;
  UnloadPreloadedFile("");
  if (!MountArchives()) return 0;
  if (!GuardSingleInstance()) return 0;
  if (!InitLockTable()) return 0;
  gOsVersionCode.store(GetOsVersionCode());
  InitEngineEvents();  // quit flag 0; events in their starting states
  ResetTunings();
  e.playSpeedIndex.store(kSpeedNormalIndex);
  e.previousState.store(kStateNone);
  LoadTextIcons();
  // Set only after every check has passed: until then StopEngine returns at once and does nothing.
  gEngineInitialised.store(1);
  return 1;
}

int StopEngine() {
  if (!EngineInitialised()) return 1;
  SignalQuit();  // every lock operation is a no-op from here on
  gEngineInitialised.store(0);
  ReleaseTextIcons();
  // The engine events live as long as the process: nothing to close.
  ReleaseInstanceLock();
  UnloadPreloadedFile("");
  ReleaseD3DDevice();
  return 1;
}

void RequestQuit() { SignalQuit(); }

int ReadSystemInformation() {
  // Gathered before the mutex is taken, so readers wait only for the move.
  SystemInformation info = ReadSystemInformationFrom("");
  std::lock_guard<std::mutex> guard(gInfoMutex);
  gInfo = std::move(info);
  return 1;
}

SystemInformation GetSystemInformation() {
  std::lock_guard<std::mutex> guard(gInfoMutex);
  return gInfo;
}

int32_t GetOsVersionCode() { return 0xFFFF; }
// Reads 0 until StartEngine has got past its checks, then 0xFFFF.
int32_t OsVersionCode() { return gOsVersionCode.load(); }

int GuardSingleInstance() { return AcquireInstanceLock() ? 1 : 0; }

int CheckCpuFeatures() { return CheckCpuFeaturesWith(CpuidLeaf1Edx()); }

// Returning 0 stops start-up. With the features present no question is asked; without them, Yes
// gives 0, so WinMain ends with 1, and any other answer carries on.
int CheckCpuFeaturesWith(uint32_t cpuidEdx) {
  if (HasMmxAndSse(cpuidEdx)) return 1;
  int answer = ShowMessageBox(nullptr, LoadResourceString(StrGameTitle), LoadResourceString(StrCpuQuestion),
                              kMbIconWarning | kMbYesNo);
  return answer == kIdYes ? 0 : 1;
}

}  // namespace orv
