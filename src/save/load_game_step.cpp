#include "save/load_game_step.h"

#include <memory>
#include <mutex>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/scene_lock.h"
#include "core/thread_table.h"
#include "platform/clock.h"
#include "save/loading_image.h"
#include "save/scene_restore.h"
#include "scene/scene_engine.h"
#include "script/engine_modes.h"
#include "script/script_context.h"

namespace orv {

namespace {

constexpr int kFadeSteps = 16;
constexpr uint32_t kSettleMs = 300;

// The restore made the chain's script thread held at its start gate.
void ResumeRestoredScriptThread() {
  ThreadHandle thread;
  {
    std::lock_guard lock(ScriptRecordsMutex());
    thread = CurrentChainHead().thread;
  }
  if (thread != kNoThread) ResumeEngineThread(thread);
}

}  // namespace

int LoadGameWithLoadingImage(const LoadStepRoutines& routines) {
  // The last shown text reaches "$SYSTEM_last_text" by its name on every
  // write, so no reference into the variables that are about to be replaced
  // is held here.
  std::unique_ptr<LoadingImage> image = LoadLoadingImage();
  PresentClearedScreen();
  ChangeCursor(IDC_WAIT);
  PumpPendingMessage();
  if (image)
    for (int i = 0; i < kFadeSteps; ++i) PresentLoadingStep(*image, static_cast<uint8_t>(i * 16));

  const bool loaded = routines.loadGame() != 0;

  ChangeCursor(IDC_ARROW);
  PumpPendingMessage();
  if (image) {
    for (int i = 0; i < kFadeSteps; ++i) PresentLoadingStep(*image, static_cast<uint8_t>(255 - i * 16));
    PresentClearedScreen();
    image.reset();
  }
  SleepMs(kSettleMs);

  if (loaded) {
    ResetMenuFlags();
    RestoreSceneAfterLoad();
    {
      SceneLockGuard lock;
      ResumeSceneMedia(0);
    }
    ResumeRestoredScriptThread();
    // Only a load that completed gives up its slot: a failed one leaves it
    // for the player to try again.
    if (routines.deleteAfterLoad()) routines.deleteSlot(routines.pendingSlot());
    SetEngineState(kStateRunning);
    PumpMessages(InputModeGame);
  }
  routines.clearRequest();
  return 1;
}

int LoadGameWithLoadingImage() { return LoadGameWithLoadingImage(LoadStepRoutines{}); }

}  // namespace orv
