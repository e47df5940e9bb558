// The main loop's step in engine state 513: the load with the loading image.
// It shows the image (faded in), runs the load, fades the image out, finishes
// the restored scene, lets the restored script thread run, deletes the slot
// when the load asked for it and the load completed, and returns the engine to
// state 256 with the game's input handler.
#pragma once

#include "save/load_game.h"
#include "save/slot_store.h"

namespace orv {

// What the step calls of the load itself. The program's are the load's own
// routines; tests put recording ones in their place.
struct LoadStepRoutines {
  int (*loadGame)() = LoadGame;
  int (*pendingSlot)() = PendingLoadSlot;
  bool (*deleteAfterLoad)() = PendingDeleteAfterLoad;
  int (*deleteSlot)(int slot) = DeleteSaveSlot;
  void (*clearRequest)() = ClearLoadRequest;
};

// Returns 1. When the load fails (the game is quitting then: the load showed
// its message and set the quit flag) nothing that would run the game on is
// done: the scene is not finished, no script thread resumed, no slot deleted
// and the engine state stays as the load left it.
int LoadGameWithLoadingImage(const LoadStepRoutines& routines);
int LoadGameWithLoadingImage();

}  // namespace orv
