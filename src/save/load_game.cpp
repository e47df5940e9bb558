#include "save/load_game.h"

#include <mutex>
#include <optional>
#include <string>

#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "core/window_bridge.h"
#include "platform/diagnostics.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "save/load_slot_check.h"
#include "save/scene_restore.h"
#include "save/slot_store.h"
#include "scene/scene_engine.h"
#include "script/interpreter.h"
#include "text/backlog_store.h"

namespace orv {

namespace {

// A load the Load command asked for: the slot and, until LoadGame takes them,
// its checked bytes.
struct LoadRequest {
  int slot = 0;
  bool deleteAfterLoad = false;
  std::unique_ptr<CheckedSlot> checked;
};

// The request being loaded (or waiting for the main loop), and one that a
// script made after the load had let its script run again but before the
// load step was finished with the first: it becomes the current one when the
// step clears its own.
std::mutex gRequestMutex;
std::optional<LoadRequest> gCurrent;
std::optional<LoadRequest> gNext;

// A failure after the teardown: the player is told and the game ends. The
// slot is kept whatever the request said.
int FailAfterTeardown(const std::string& why) {
  ClearSceneRestore();
  ReportFailureWithoutSite("Load", "", "the saved game could not be put back: " + why);
  ShowWindowMessageBox(LoadEngineString(StrLoadFailed), GetGameWindow().title, kMbIconError);
  {
    std::lock_guard<std::mutex> lock(gRequestMutex);
    if (gCurrent) gCurrent->deleteAfterLoad = false;
  }
  SignalQuit();
  return 0;
}

}  // namespace

int RequestLoad(int slot, bool deleteAfterLoad) {
  if (!IsSavingEnabled()) return 0;
  auto pending = [] {
    const int32_t state = Engine().state.load();
    return gNext || (gCurrent && gCurrent->checked) || state == kStateLoadRequested || state == kStateLoading;
  };
  {
    std::lock_guard<std::mutex> lock(gRequestMutex);
    if (pending()) {
      ReportFailure("", "", "a load is already pending: this one is refused");
      return 0;
    }
  }
  auto checked = std::make_unique<CheckedSlot>();
  std::string file, why;
  if (!ReadCheckedSlot(slot, *checked, file, why)) {
    ReportFailure("", file, why + "; the game goes on without loading");
    return 0;
  }
  std::lock_guard<std::mutex> lock(gRequestMutex);
  if (pending()) {
    ReportFailure("", "", "a load is already pending: this one is refused");
    return 0;
  }
  (gCurrent ? gNext : gCurrent) = LoadRequest{slot, deleteAfterLoad, std::move(checked)};
  return 1;
}

int PendingLoadSlot() {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  return gCurrent ? gCurrent->slot : 0;
}

bool PendingDeleteAfterLoad() {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  return gCurrent && gCurrent->deleteAfterLoad;
}

void ClearLoadRequest() {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  gCurrent = std::move(gNext);
  gNext.reset();
}

std::unique_ptr<CheckedSlot> TakeCheckedSlot() {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  return gCurrent ? std::move(gCurrent->checked) : nullptr;
}

int LoadGame() {
  SetEngineState(kStateLoading);
  std::unique_ptr<CheckedSlot> slot = TakeCheckedSlot();
  // The scripts ended when the load was asked for: without checked bytes
  // there is no game left to go back to.
  if (!slot || !slot->script) return FailAfterTeardown("no checked slot was held for the load");

  StopSceneEngine();
  StopScriptThreads();
  if (!StartSceneEngine()) return FailAfterTeardown("the scene engine could not start again");

  const std::vector<uint8_t>& variables = slot->blocks[kVariablesBlock];
  if (!RestoreLocalVariables(variables.data(), variables.size()))
    return FailAfterTeardown("the variables were refused");
  const std::vector<uint8_t>& backlog = slot->blocks[kBacklogBlock];
  if (!RestoreBacklog(backlog.data(), backlog.size())) return FailAfterTeardown("the backlog was refused");
  std::string why;
  if (!InstallScriptState(std::move(slot->script), &why)) return FailAfterTeardown("the script state: " + why);
  if (!CheckSceneSnapshot(slot->blocks[kFramesBlock], &why)) return FailAfterTeardown("the scene: " + why);
  // Buffers read ahead for this slot are spent once they were used whole.
  if (slot->fromPreload) FreePreloadBuffers();
  return 1;
}

}  // namespace orv
