#include "app/startup.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "app/wiring.h"
#include "compositor/blend_workers.h"
#include "compositor/d3d_device_steps.h"
#include "compositor/image_filters.h"
#include "compositor/presenter.h"
#include "compositor/sprite_geometry.h"
#include "core/archive.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/file_failure.h"
#include "core/file_stream.h"
#include "core/game_window.h"
#include "core/lock_table.h"
#include "core/preload_table.h"
#include "compositor/menu_bar.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "core/tunings.h"
#include "core/variable_store.h"
#include "platform/cp932.h"
#include "platform/cpu_check.h"
#include "platform/diagnostics.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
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

// Every orderly end (Exit, the window closed, Escape, SIGTERM, the display
// lost) keeps what the game unlocked: the "#" variables and the read flags are
// written once the scripts have stopped, unless they were never read (a game
// that did not start must not write over them).
int SavePersistentData() {
  if (CommonDataLoaded() && !SaveCommonData())
    ReportFailure("", "", "the shared data (common/val.kvf, common/cqst.kvf) could not be written");
  return 1;
}

ChainStep gShutdownChain[] = {
    {"StopSceneEngine", StopSceneEngine},
    {"StopScriptThreads", StopScriptThreads},
    {"SavePersistentData", SavePersistentData},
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

// What stopped a chain: none, a step that failed, or a quit request seen
// between two steps (SIGTERM or the close button while the game starts).
struct ChainResult {
  const ChainStep* failed = nullptr;
  bool quit = false;
};

// Runs steps in order, looking at the quit flag before each.
ChainResult RunChain(std::span<ChainStep> chain) {
  for (const ChainStep& step : chain) {
    if (Quitting()) return {nullptr, true};
    if (!step.run()) return {&step, false};
  }
  return {};
}

// Why StartEngine failed, for the start-up report.
std::string gStartEngineFailure;
// Why the instance lock file could not be opened (empty: another copy holds it).
std::string gInstanceLockFailure;

// Says on stderr why the settings file cannot be read; false when it can.
bool ReportSettingsFileFailure() {
  std::string ini;
  ClearFileFailure();
  if (ReadWholeFile(kSystemIniPath, ini)) return false;
  const std::string cause = LastFileFailure();
  if (cause == kFileMissing)
    std::fprintf(stderr, "orvanth: system/System.ini is missing: run the program in a game folder\n");
  else
    std::fprintf(stderr, "orvanth: system/System.ini cannot be read: %s\n", cause.c_str());
  return true;
}

// Says on stderr, in one line, why the program could not start.
void ReportStartupFailure(const ChainStep& step) {
  if (step.run == InitBacklog && ReportSettingsFileFailure()) return;
  if (step.run == StartEngine) {
    std::fprintf(stderr, "orvanth: the engine could not start: %s\n", gStartEngineFailure.c_str());
  } else if (step.run == CreateGameWindow) {
    std::fprintf(stderr, "orvanth: the game window cannot be made: %s\n", SdlWindowFailure().c_str());
  } else {
    std::fprintf(stderr, "orvanth: the program could not start (%s failed)\n", step.name);
  }
}

// A block header on a file's very first byte is not seen (a header must
// follow a blank), a common way for a start script to hold no chapter.
bool HeaderOnFirstByte(std::string_view text) {
  for (std::string_view word : {"chapter", "scene", "function"})
    if (text.substr(0, word.size()) == word && text.size() > word.size() &&
        (text[word.size()] == ' ' || text[word.size()] == '\t' || text[word.size()] == '\r' ||
         text[word.size()] == '\n'))
      return true;
  return false;
}

// Says on stderr why a game start failed; the usual cause is a game folder
// without settings or without its first script.
void ReportGameStartFailure(const ChainStep& step) {
  if (step.run != StartMainScriptAndInput) {
    std::fprintf(stderr, "orvanth: the game could not start (%s failed)\n", step.name);
    return;
  }
  if (ReportSettingsFileFailure()) return;
  std::string start = GetSettings().startScript;
  if (start.empty()) {
    std::fprintf(stderr, "orvanth: system/System.ini names no start script (key \"start\" of its script section)\n");
    return;
  }
  std::string text, cause;
  ClearFileFailure();
  if (!ReadWholeFile(start, text))
    cause = LastFileFailure();
  else if (HeaderOnFirstByte(text))
    cause = "its first block header stands on the file's first byte, where no header is seen (begin the file "
            "with a line end or a comment)";
  else
    cause = "it holds no chapter or scene \"main\", or a block in it is not closed";
  std::fprintf(stderr, "orvanth: the start script \"%s\" cannot be loaded: %s\n", Cp932ToUtf8(start).c_str(),
               cause.c_str());
}

}  // namespace

std::span<ChainStep> StartupChain() { return gStartupChain; }
std::span<ChainStep> GameStartChain() { return gGameStartChain; }
std::span<ChainStep> GameStopChain() { return gGameStopChain; }
std::span<ChainStep> ShutdownChain() { return gShutdownChain; }
std::span<ChainStep> MainLoopSteps() { return gMainLoopSteps; }

int WinMain() {
  // A quit request seen while starting ends the program as a quit in play does.
  if (RunStartup() == 0 && (EngineInitialised() || Quitting())) {
    if (RunMainLoop() == 0) return QuitInOrder();
  }
  RunShutdown();
  return 1;
}

int QuitInOrder() {
  RunShutdown();
  return 0;
}

int RunStartup() {
  ChainResult r = RunChain(gStartupChain);
  if (r.failed) {
    ReportStartupFailure(*r.failed);
    return 1;
  }
  // A quit seen between the steps leaves the main loop to end at once.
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
  ChainResult r = RunChain(gGameStartChain);
  if (r.failed) {
    ReportGameStartFailure(*r.failed);
    return 0;
  }
  // Quitting: the main loop ends on its own (the shutdown chain stops what started).
  if (!r.quit) SetEngineState(kStateRunning);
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
  gStartEngineFailure.clear();
  auto fail = [](const char* cause) {
    gStartEngineFailure = cause;
    return 0;
  };
  if (!CheckCpuFeatures()) return fail("the processor lacks MMX or SSE");
  InstallEngineWiring();  // every service, hook and handler the layers declare
  UnloadPreloadedFile("");
  if (!MountArchives()) return fail("the archives of the game folder cannot be mounted");
  if (!GuardSingleInstance()) {
    if (gInstanceLockFailure.empty()) return fail("another copy of the program is already running (one at a time)");
    gStartEngineFailure = "the instance lock file \"" + InstanceLockPath() + "\" cannot be opened: " +
                          gInstanceLockFailure;
    return 0;
  }
  if (!InitLockTable()) return fail("the lock table cannot be made");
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
  SignalQuit();  // already set on every orderly end; a failed start-up sets it here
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

int GuardSingleInstance() {
  gInstanceLockFailure.clear();
  std::string cause;
  switch (AcquireInstanceLock(&cause)) {
    case InstanceLock::kHeld: return 1;
    case InstanceLock::kElsewhere: return 0;
    case InstanceLock::kUnopenable: gInstanceLockFailure = cause.empty() ? "it cannot be locked" : cause; return 0;
  }
  return 0;
}

int CheckCpuFeatures() { return CheckCpuFeaturesWith(CpuidLeaf1Edx()); }

int CheckCpuFeaturesWith(uint32_t cpuidEdx) {
  if (HasMmxAndSse(cpuidEdx)) return 1;
  int answer = ShowMessageBox(nullptr, LoadResourceString(StrGameTitle), LoadResourceString(StrCpuQuestion),
                              kMbIconWarning | kMbYesNo);
  return answer == kIdYes ? 0 : 1;
}

}  // namespace orv
