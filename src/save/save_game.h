// SaveGame: the core of the Save command, run on the script thread with the
// command lock held. Every block is built first (the script state under the
// script records' mutex, the scene and the thumbnail under the scene lock),
// then the files are written outside every lock, so that the frame thread
// never waits for the disk.
#pragma once

#include <string>

#include "save/slot_writer.h"

namespace orv {

// 1 when the slot was saved, or saving is disabled (nothing written); slot 0
// writes the shared files alone. 0 for a slot below 0 or a failed save, which
// leaves the old slot and the shared files as they were and says on stderr,
// in one line, which file failed and why.
int SaveGame(int slot);

// Writes a built save (WriteSlot); a failure is said on stderr in one line.
// 1 or 0.
int SaveSlotFiles(const SlotWrite& write);

// Builds everything a save of the slot writes, without writing. False (why
// set) when a block cannot be built.
bool BuildSlotWrite(int slot, SlotWrite& out, std::string& why);

}  // namespace orv
