// The 16 bytes at the head of every save block but the backlog's: four magic
// bytes, the marker, the total size of the block and its record count
// (little-endian). One definition for every block writer and reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_reader.h"

namespace orv {

inline constexpr uint32_t kSaveBlockMarker = 0xF1F122C4;
inline constexpr size_t kSaveBlockHeaderBytes = 16;

struct SaveBlockHeader {
  std::array<char, 4> magic{};
  uint32_t marker = kSaveBlockMarker;
  uint32_t totalSize = 0;
  uint32_t count = 0;

  bool HasMagic(std::string_view m) const {
    return m.size() == magic.size() && std::string_view(magic.data(), magic.size()) == m;
  }
};

inline void WriteSaveBlockHeader(ByteWriter& out, std::string_view magic, uint32_t totalSize, uint32_t count) {
  for (size_t i = 0; i < 4; ++i) out.U8(i < magic.size() ? static_cast<uint8_t>(magic[i]) : 0);
  out.U32(kSaveBlockMarker);
  out.U32(totalSize);
  out.U32(count);
}

// Reads the 16 bytes; false (reader failed) when they are not all present.
// Magic and marker are the caller's to check.
inline bool ReadSaveBlockHeader(ByteReader& in, SaveBlockHeader& header) {
  in.Bytes(header.magic.data(), header.magic.size());
  header.marker = in.U32();
  header.totalSize = in.U32();
  header.count = in.U32();
  return in.ok();
}

}  // namespace orv
