// The 16-byte head of every save block (script state, scene, backlog, the two
// variable blocks): a four-letter magic, the marker, the block's total size
// with the head, and a count whose meaning belongs to the block (contexts,
// node records, variable records; the backlog keeps its column there).
// Little-endian, at offset 0 of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/byte_reader.h"

namespace orv {

inline constexpr uint32_t kSaveBlockMarker = 0xF1F122C4;
inline constexpr size_t kSaveBlockHeaderSize = 16;

struct SaveBlockHeader {
  char magic[4] = {};
  uint32_t marker = kSaveBlockMarker;
  uint32_t size = 0;   // whole block, head included
  uint32_t count = 0;  // as the block's owner defines it

  std::string_view Magic() const { return std::string_view(magic, 4); }
};

// A head for magic (four letters), total size and count.
SaveBlockHeader MakeSaveBlockHeader(std::string_view magic, uint32_t size, uint32_t count);

// Appends the head's 16 bytes.
void WriteSaveBlockHeader(ByteWriter& out, const SaveBlockHeader& header);
// Writes the head over the first 16 bytes of a block (sizes known at the end).
void PatchSaveBlockHeader(std::span<uint8_t> block, const SaveBlockHeader& header);

// Reads 16 bytes into a head; false (reader failed) when they are not present.
bool ReadSaveBlockHeader(ByteReader& in, SaveBlockHeader& header);

// True when the bytes hold a whole block of this magic: the magic and marker
// match and the stated size is at least the head and at most the bytes given.
bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic);

}  // namespace orv
