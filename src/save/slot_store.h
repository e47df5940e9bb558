// The slots of the save folder as the scripts see them: whether a slot
// exists, reading a slot ahead into the preload buffers, deleting a slot (or,
// for slot 0, the shared files). Writing a slot is SaveGame (save_game.h).
// Slots below 0 are no slots: every call refuses them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orv {

// 1 when the slot's script, frames, bklg and val files and the shared
// common/val.kvf each unwrap to a whole block of their kind; the thumbnail is
// not needed. Slot 0 never exists.
int SaveSlotExists(int slot);

// The unwrapped blocks of one slot read ahead for the next load, in the
// order of kSlotBlockFiles (script, frames, bklg, val).
struct SavePreloadBuffers {
  int slot = 0;  // the slot they hold; 0 when empty
  std::array<std::vector<uint8_t>, 4> blocks;
};
// Reads the slot's four block files into the buffers (each must unwrap to a
// whole block of its kind); 1, or 0 with the buffers emptied.
int PreloadSaveSlot(int slot);
// The buffers (the load takes them), and emptying them.
SavePreloadBuffers& PreloadBuffers();
void FreePreloadBuffers();
// A copy of the four buffers when they hold this slot and every one is
// filled; false (out untouched) otherwise.
bool CopyPreloadedSlot(int slot, std::array<std::vector<uint8_t>, 4>& out);

// Deletes the slot: its folder goes in one step (renamed away, then
// removed), then its generated images, every index 0..999. Slot 0 deletes
// the shared files common/val.kvf and common/cqst.kvf together in one step.
// 1 (missing files are passed over), 0 for a slot below 0 or when the slot
// could not be taken away.
int DeleteSaveSlot(int slot);

}  // namespace orv
