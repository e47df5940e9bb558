#include "core/save_block_header.h"

#include <cstring>

namespace orv {

SaveBlockHeader MakeSaveBlockHeader(std::string_view magic, uint32_t size, uint32_t count) {
  SaveBlockHeader h;
  std::memcpy(h.magic, magic.data(), magic.size() < 4 ? magic.size() : 4);
  h.size = size;
  h.count = count;
  return h;
}

void WriteSaveBlockHeader(ByteWriter& out, const SaveBlockHeader& header) {
  out.Bytes(header.magic, 4);
  out.U32(header.marker);
  out.U32(header.size);
  out.U32(header.count);
}

void PatchSaveBlockHeader(std::span<uint8_t> block, const SaveBlockHeader& header) {
  if (block.size() < kSaveBlockHeaderSize) return;
  ByteWriter head;
  WriteSaveBlockHeader(head, header);
  std::memcpy(block.data(), head.bytes().data(), kSaveBlockHeaderSize);
}

bool ReadSaveBlockHeader(ByteReader& in, SaveBlockHeader& header) {
  in.Bytes(header.magic, 4);
  header.marker = in.U32();
  header.size = in.U32();
  header.count = in.U32();
  return in.ok();
}

bool HeadsSaveBlock(std::span<const uint8_t> block, std::string_view magic) {
  ByteReader in(block.data(), block.size());
  SaveBlockHeader h;
  return ReadSaveBlockHeader(in, h) && h.Magic() == magic && h.marker == kSaveBlockMarker &&
         h.size >= kSaveBlockHeaderSize && h.size <= block.size();
}

}  // namespace orv
