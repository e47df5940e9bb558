// Writing a slot all or nothing. Every file of the save is written first,
// complete and synced, into a staging folder beside the slot folder; the
// files that live outside the slot folder (the slot's generated images under
// images/ and the shared files under common/) go into the staging folder's
// .pending folder. The staging folder is then exchanged with the slot folder
// in one step: that is the moment the save happens. Right after it (or, after
// a kill, at the next start) the pending files are moved to their places, each
// replaced as a whole, and .pending is removed. Before the exchange nothing the
// game reads has changed; after it the new slot is complete and its pending
// files are put in place from a copy that is complete too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct SlotWrite {
  int slot = 0;
  struct File {
    std::string name;  // in the slot folder: "script.kvf", ..., "thum.kvf"
    std::vector<uint8_t> bytes;
  };
  std::vector<File> files;
  // The slot's generated images by index (0, 1, ...; at most 1000): the raw
  // image files. Images of higher indexes left by an older save are removed.
  std::vector<std::vector<uint8_t>> images;
  // The shared files' new bytes (KVSF containers); empty ones are not written.
  std::vector<uint8_t> commonVariables, readFlags;
};

// Writes the slot. True when the new slot is in place; false (why names the
// file and the cause) when it is not, the old slot and the shared files then
// being as they were. A quit seen before the exchange ends the save.
bool WriteSlot(const SlotWrite& write, std::string& why);

// Moves a committed slot's pending files to their places and removes its
// .pending folder; nothing to do without one. False when a file could not be
// put in place (it stays pending for the next start).
bool FinishPendingSlotFiles(const std::string& saveFolder, int slot);

// At start-up: for every slot, a half-done exchange is put right, pending
// files are moved out; staging and deleted folders and temporary files that a
// kill left are removed.
void RecoverSaveFolder();

}  // namespace orv
