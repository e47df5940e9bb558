#include "app/startup.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "app/wiring.h"
#include "compositor/blend_workers.h"
#include "compositor/d3d_device_steps.h"
#include "compositor/luma_tables_step.h"
#include "compositor/presenter.h"
#include "compositor/sprite_geometry.h"
#include "core/archive.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/game_window.h"
#include "core/lock_table.h"
#include "core/preload_table.h"
#include "core/menu_bar_steps.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "core/tunings.h"
#include "platform/cp932.h"
#include "platform/cpu_check.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/string_table.h"
#include "media/direct_sound.h"
#include "save/load_game_step.h"
#include "scene/scene_engine.h"
#include "scene/scene_root.h"
#include "script/interpreter.h"
#include "text/backlog_steps.h"
#include "text/glyph_cache.h"
#include "text/glyph_source.h"
#include "text/text_icons.h"
#include "text/text_settings.h"

namespace orv {
namespace {

std::atomic<int32_t> gEngineInitialised{0};

// The main script, and the input handlers' door to its system screens, which
// open only once a script runtime runs.
int StartMainScriptAndInput() {
  if (!StartMainScript()) return 0;
  InstallScriptInputServices();
  return 1;
}
std::atomic<int32_t> gOsVersionCode{0};
std::mutex gInfoMutex;
SystemInformation gInfo;
CursorState gCursorState;  // in the engine core block: lives for the process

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

ChainStep gGameStartChain[] = {
    {"ReadSystemIni", ReadSystemIni},
    {"InitLockTable", InitLockTable},
    {"InitBlendWorkers", InitBlendWorkers},
    {"InitDirectSound", InitDirectSound},
    {"LoadTextSettings", LoadTextSettings},
    {"StartSceneEngine", StartSceneEngine},
    {"StartMainScript", StartMainScriptAndInput},
};

ChainStep gGameStopChain[] = {
    {"StopSceneEngine", StopSceneEngine},
    {"StopScriptThreads", StopScriptThreads},
    {"ReleaseDirectSound", ReleaseDirectSound},
    {"StopBlendWorkers", StopBlendWorkers},
    {"StopAllThreads", StopAllThreads},
};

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

ChainStep gMainLoopSteps[] = {
    {"LoadGameWithLoadingImage", LoadGameWithLoadingImage},
    {"PumpOneMessage", PumpOneMessageStep},
    {"RecoverLostDevice", RecoverLostDevice},
};

// Runs steps in order; the first that fails, or nullptr when all succeeded.
const ChainStep* RunChain(std::span<ChainStep> chain) {
  for (const ChainStep& step : chain)
    if (!step.run()) return &step;
  return nullptr;
}

// Says on stderr why a game start failed; the usual cause is a game folder
// without settings or without its first script.
void ReportGameStartFailure(const ChainStep& step) {
  if (step.run != StartMainScriptAndInput) {
    std::fprintf(stderr, "orvanth: the game could not start (%s failed)\n", step.name);
    return;
  }
  std::string ini;
  if (!ReadWholeFile("system/System.ini", ini)) {
    std::fprintf(stderr, "orvanth: system/System.ini is missing: run the program in a game folder\n");
    return;
  }
  std::string start = GetSettings().startScript;
  if (start.empty()) {
    std::fprintf(stderr, "orvanth: system/System.ini names no start script (key \"start\" of its script section)\n");
    return;
  }
  std::fprintf(stderr, "orvanth: the start script \"%s\" cannot be loaded\n", Cp932ToUtf8(start).c_str());
}

}  // namespace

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
  if (RunChain(gStartupChain)) return 1;
  SetEngineState(kStateStart);
  return 0;
}

int RunMainLoop() {
  EngineState& e = Engine();
  while (!Quitting()) {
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
  for (const ChainStep& step : gShutdownChain) step.run();
  return 0;
}

int StartGame() {
  int32_t previous = Engine().previousState.load();
  if (previous == kStateRunning || previous == kStateSubScreen)
    for (const ChainStep& step : gGameStopChain) step.run();
  if (const ChainStep* failed = RunChain(gGameStartChain)) {
    ReportGameStartFailure(*failed);
    return 0;
  }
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
  InstallEngineWiring();  // every service, hook and handler the layers declare
  UnloadPreloadedFile("");
  if (!MountArchives()) return 0;
  if (!GuardSingleInstance()) return 0;
  if (!InitLockTable()) return 0;
  gOsVersionCode.store(GetOsVersionCode());
  InitEngineEvents();  // quit flag 0; events in their starting states
  ResetTunings();
  e.playSpeedIndex.store(kSpeedNormalIndex);
  e.previousState.store(kStateNone);
  CreateCursorState(&gCursorState);
  LoadTextIcons();
  gEngineInitialised.store(1);
  return 1;
}

int StopEngine() {
  if (!EngineInitialised()) return 1;
  SignalQuit();  // every lock operation is a no-op from here on
  gEngineInitialised.store(0);
  // The scene trees: stopping the script threads with the quit flag set skips
  // node deletion, because those threads may still use the nodes. Every engine
  // thread has been stopped by now; after one was abandoned nothing is freed
  // (the process then leaves with _exit).
  if (!MustLeaveWithoutDestructors()) FreeSceneRoots();
  ReleaseTextIcons();
  CloseGlyphSource();  // FreeType and fontconfig, opened with the first font made
  // The engine events live as long as the process: nothing to close.
  ReleaseCursorState();
  ReleaseInstanceLock();
  UnloadPreloadedFile("");
  ReleaseD3DDevice();
  return 1;
}

void RequestQuit() { SignalQuit(); }

int ReadSystemInformation() {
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
int32_t OsVersionCode() { return gOsVersionCode.load(); }

int GuardSingleInstance() { return AcquireInstanceLock() ? 1 : 0; }

int CheckCpuFeatures() { return CheckCpuFeaturesWith(CpuidLeaf1Edx()); }

int CheckCpuFeaturesWith(uint32_t cpuidEdx) {
  if (HasMmxAndSse(cpuidEdx)) return 1;
  int answer = ShowMessageBox(nullptr, LoadResourceString(StrGameTitle), LoadResourceString(StrCpuQuestion),
                              kMbIconWarning | kMbYesNo);
  return answer == kIdYes ? 0 : 1;
}

}  // namespace orv
