// Reading a slot for a load and checking all of it before the running game is
// touched: the four block heads, the variables and the backlog against what
// their restores take, the script state built aside, and the scene snapshot
// against the owner keys of that build. A slot that passes can be put in
// place without a restore failing on its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_state_block.h"

namespace orv {

struct CheckedSlot {
  int slot = 0;
  // The blocks came from the preload buffers (all four, of this slot).
  bool fromPreload = false;
  // Unwrapped, in the order of kSlotBlockFiles: script, frames, bklg, val.
  std::array<std::vector<uint8_t>, 4> blocks;
  // The saved contexts, parsed and checked, ready to be installed.
  std::unique_ptr<ScriptStateBuild> script;
};

// Indexes into CheckedSlot::blocks.
enum SlotBlockIndex : size_t { kScriptBlock = 0, kFramesBlock = 1, kBacklogBlock = 2, kVariablesBlock = 3 };

// Reads the slot (from the preload buffers when they hold this slot whole,
// else from its files) and checks it. False with the engine path of the file
// at fault (the slot folder when the fault is not one file's) and the reason.
bool ReadCheckedSlot(int slot, CheckedSlot& out, std::string& file, std::string& why);

}  // namespace orv
