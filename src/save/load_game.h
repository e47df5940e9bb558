// Replacing the running game with a saved one. The Load command reads the
// slot and checks every block before it asks for the load (engine state 513);
// the main loop's step (load_game_step.h) shows the loading image around
// LoadGame, which tears the game down and rebuilds it from those bytes.
#pragma once

#include <memory>

namespace orv {

struct CheckedSlot;

// The Load command's request for a slot (above 0), run on the script thread:
// the slot is read and checked whole; only a slot that passes is held for the
// load (1). Saving disabled, a load already pending or a slot that fails (one
// line on stderr) give 0, and nothing changes. Once LoadGame has taken the
// bytes of a load, the script it let run again may ask for the next load
// before the load step has cleared the first.
int RequestLoad(int slot, bool deleteAfterLoad);

// The slot of the load asked for or in progress (0 when none), and whether
// the slot is deleted once the load has completed.
int PendingLoadSlot();
bool PendingDeleteAfterLoad();
// Forgets the current load and the bytes held for it; a load asked for since
// LoadGame took the current one's bytes becomes the current one.
void ClearLoadRequest();

// LoadGame's first step: the checked bytes of the current load, given up by
// the request (null when none are held).
std::unique_ptr<CheckedSlot> TakeCheckedSlot();

// Engine state 514: stops the scene engine and the script threads, starts
// the scene engine, then restores the local variables, the backlog, the script
// state and the scene from the checked bytes. 1 when the game now runs the
// saved state; 0 when a restore failed after the teardown, in which case the
// error message was shown and the quit flag is set.
int LoadGame();

}  // namespace orv
