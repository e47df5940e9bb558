/*
 * Fills in a block's head after its size is known, and tests whether bytes begin with a complete
 * block.
 */
#include "core/save_block_checks.h"

#include <cstring>

namespace orv {

void PatchSaveBlockHeader(std::span<uint8_t> block, std::string_view magic, uint32_t totalSize, uint32_t count) {
  // A block too short for a head is left untouched.
  if (block.size() < kSaveBlockHeaderBytes) return;
  ByteWriter head;
  WriteSaveBlockHeader(head, magic, totalSize, count);
  std::memcpy(block.data(), head.bytes().data(), kSaveBlockHeaderBytes);
}

bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic) {
  ByteReader in(block.data(), block.size());
  SaveBlockHeader h;
  // The read must succeed before its fields are compared; bytes after totalSize are allowed.
  return ReadSaveBlockHeader(in, h) && h.HasMagic(magic) && h.marker == kSaveBlockMarker &&
         h.totalSize >= kSaveBlockHeaderBytes && h.totalSize <= block.size();
}

}  // namespace orv
