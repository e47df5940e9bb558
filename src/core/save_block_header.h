// The 16 bytes at the head of every save block (script state, scene, backlog,
// the two variable blocks): four magic bytes, the marker, the total size of
// the block with the head, and a count whose meaning belongs to the block
// (contexts, node records, variable records; the backlog keeps its column
// there). Little-endian, at offset 0 of the block. One definition for every
// block writer and reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/byte_reader.h"

namespace orv {

inline constexpr uint32_t kSaveBlockMarker = 0xF1F122C4;
inline constexpr size_t kSaveBlockHeaderBytes = 16;

struct SaveBlockHeader {
  std::array<char, 4> magic{};
  uint32_t marker = kSaveBlockMarker;
  uint32_t totalSize = 0;  // whole block, head included
  uint32_t count = 0;      // as the block's owner defines it

  bool HasMagic(std::string_view m) const {
    return m.size() == magic.size() && std::string_view(magic.data(), magic.size()) == m;
  }
};

// Appends the 16 bytes of a head.
void WriteSaveBlockHeader(ByteWriter& out, std::string_view magic, uint32_t totalSize, uint32_t count);
// Writes a head over the first 16 bytes of a block (sizes known at the end).
void PatchSaveBlockHeader(std::span<uint8_t> block, std::string_view magic, uint32_t totalSize, uint32_t count);

// Reads the 16 bytes; false (reader failed) when they are not all present.
// Magic and marker are the caller's to check.
bool ReadSaveBlockHeader(ByteReader& in, SaveBlockHeader& header);

// True when the bytes hold a whole block of this magic: magic and marker
// match and the stated size is at least the head and at most the bytes given.
bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic);

}  // namespace orv
