/*
 * Converts the 16-byte block head to and from bytes in one fixed field order, and builds the late
 * patch and the whole-block test on those two conversions.
 */
#include "core/save_block_header.h"

#include <cstring>

namespace orv {

void WriteSaveBlockHeader(ByteWriter& out, std::string_view magic, uint32_t totalSize, uint32_t count) {
  // A short magic is padded with zeros and a long one cut to four bytes; HasMagic accepts only a
  // four-byte name.
  for (size_t i = 0; i < 4; ++i) out.U8(i < magic.size() ? static_cast<uint8_t>(magic[i]) : 0);
  out.U32(kSaveBlockMarker);
  out.U32(totalSize);
  out.U32(count);
}

void PatchSaveBlockHeader(std::span<uint8_t> block, std::string_view magic, uint32_t totalSize, uint32_t count) {
  if (block.size() < kSaveBlockHeaderBytes) return;
  ByteWriter head;
  WriteSaveBlockHeader(head, magic, totalSize, count);
  std::memcpy(block.data(), head.bytes().data(), kSaveBlockHeaderBytes);
}

bool ReadSaveBlockHeader(ByteReader& in, SaveBlockHeader& header) {
  in.Bytes(header.magic.data(), header.magic.size());
  header.marker = in.U32();
  header.totalSize = in.U32();
  header.count = in.U32();
  // Checked once at the end, so header must not be used when this is false.
  return in.ok();
}

bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic) {
  ByteReader in(block.data(), block.size());
  SaveBlockHeader h;
  return ReadSaveBlockHeader(in, h) && h.HasMagic(magic) && h.marker == kSaveBlockMarker &&
         h.totalSize >= kSaveBlockHeaderBytes && h.totalSize <= block.size();
}

}  // namespace orv
