// Game-start set-up of the system variables: the player's preferences read
// back into the engine, engine information published.
#pragma once

#include <cstdint>

namespace orv {

// The texture size published in "#SYSTEM_max_texture_size" for the widest
// texture W and the video memory M in bytes: 256, 512, 1024 or 2048 by W, one
// step lower when M is not above 6, 24 or 96 MB. W of 0 counts as above 1024.
int32_t MaxTextureSizeFor(int32_t width, uint64_t videoMemoryBytes);

// The hardware reports no video memory here: it counts as plenty.
inline constexpr uint64_t kUnknownVideoMemory = UINT64_MAX;

}  // namespace orv
