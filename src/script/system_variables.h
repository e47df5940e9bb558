// The table of "#SYSTEM_" / "$SYSTEM_" keys and what a change of each does,
// and the game-start set-up of the system variables. The program installs
// both as the core's system-variable handlers (ApplySystemVariable,
// InitSystemVariables).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Applies a changed system variable: the key from the 9th character matched
// against the table; 1 when a known key was applied, else 0.
int ApplySystemVariableTable(std::string_view name);
// The player's preferences read back into the engine, engine information
// published. Returns 1.
int InitSystemVariableTable();

// The texture size published in "#SYSTEM_max_texture_size" for the widest
// texture W and the video memory M in bytes: 256, 512, 1024 or 2048 by W, one
// step lower when M is not above 6, 24 or 96 MB. W of 0 counts as above 1024.
int32_t MaxTextureSizeFor(int32_t width, uint64_t videoMemoryBytes);

// The hardware reports no video memory here: it counts as plenty.
inline constexpr uint64_t kUnknownVideoMemory = UINT64_MAX;

}  // namespace orv
