#include "save/load_game.h"

#include <atomic>
#include <mutex>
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

// The request the Load command made: the slot and its checked bytes, held
// from the check until the load step is done with them.
std::mutex gRequestMutex;
std::unique_ptr<CheckedSlot> gChecked;    // taken by LoadGame
std::atomic<int32_t> gPendingSlot{0};     // 0: no load pending
std::atomic<int32_t> gDeleteAfterLoad{0};

// A failure after the teardown: the player is told and the game ends. The
// slot is kept whatever the request said.
int FailAfterTeardown(const std::string& why) {
  ClearSceneRestore();
  ReportFailureWithoutSite("Load", "", "the saved game could not be put back: " + why);
  ShowWindowMessageBox(LoadEngineString(StrLoadFailed), GetGameWindow().title, kMbIconError);
  gDeleteAfterLoad.store(0);
  SignalQuit();
  return 0;
}

}  // namespace

int RequestLoad(int slot, bool deleteAfterLoad) {
  if (!IsSavingEnabled()) return 0;
  {
    std::lock_guard<std::mutex> lock(gRequestMutex);
    const int32_t state = Engine().state.load();
    if (gPendingSlot.load() != 0 || state == kStateLoadRequested || state == kStateLoading) {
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
  if (gPendingSlot.load() != 0) {
    ReportFailure("", "", "a load is already pending: this one is refused");
    return 0;
  }
  gChecked = std::move(checked);
  gDeleteAfterLoad.store(deleteAfterLoad ? 1 : 0);
  gPendingSlot.store(slot);
  return 1;
}

int PendingLoadSlot() { return gPendingSlot.load(); }
bool PendingDeleteAfterLoad() { return gDeleteAfterLoad.load() != 0; }

void ClearLoadRequest() {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  gChecked.reset();
  gDeleteAfterLoad.store(0);
  gPendingSlot.store(0);
}

int LoadGame() {
  SetEngineState(kStateLoading);
  std::unique_ptr<CheckedSlot> slot;
  {
    std::lock_guard<std::mutex> lock(gRequestMutex);
    slot = std::move(gChecked);
  }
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
