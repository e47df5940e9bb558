// Whole-block checks and late heads over core/save_block_header.h: whether a
// file's bytes hold a whole block of a kind, and writing a head over a block
// whose size is known only once it is filled.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/save_block_header.h"

namespace orv {

// Writes a head over the first 16 bytes of a block.
void PatchSaveBlockHeader(std::span<uint8_t> block, std::string_view magic, uint32_t totalSize, uint32_t count);

// True when the bytes hold a whole block of this magic: magic and marker
// match and the stated size is at least the head and at most the bytes given.
bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic);

}  // namespace orv
