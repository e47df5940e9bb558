/*
 * Allocates the pixel buffer for a decoded image, returning null for sizes outside the limits.
 */
#include "compositor/image_decoders.h"
#include "core/heap_blocks.h"

namespace orv::detail {

uint32_t* AllocDecodedPixels(int64_t bytesPerRow, int64_t rows) {
  if (bytesPerRow <= 0 || rows <= 0 || rows > kMaxDecodedSide || bytesPerRow > kMaxDecodedSide * 4 + 64) return nullptr;
  // Two spare rows are included: 10 rows of 400 bytes take 4800.
  const uint64_t bytes = static_cast<uint64_t>(bytesPerRow) * static_cast<uint64_t>(rows + 2);
  if (bytes > kMaxDecodedBytes) return nullptr;
  return static_cast<uint32_t*>(HeapAlloc64Large(static_cast<size_t>(bytes)));
}

}  // namespace orv::detail
