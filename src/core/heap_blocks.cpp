/*
 * Allocates, clears and copies zero-filled memory in whole 64-byte blocks, with large requests
 * placed on 2 MiB boundaries.
 */
#include "core/heap_blocks.h"

#include <cstdlib>
#include <cstring>

#include "platform/zeroed_pages.h"

namespace orv {

namespace {
constexpr size_t BlocksUp(size_t n) { return ((n + 63) / 64) * 64; }
}  // namespace

void* HeapAlloc64(size_t n) {
  if (n > (size_t(1) << 40)) return nullptr;  // no sane request is this large
  size_t size = HeapBlockSize64(n);
  // aligned_alloc needs a size that is a multiple of the alignment; HeapBlockSize64 gives one,
  // e.g. 1216 for n = 100.
  void* block = std::aligned_alloc(64, size);
  if (block) std::memset(block, 0, size);
  return block;
}

void* HeapAlloc64Large(size_t n) {
  constexpr size_t kLargePage = size_t{2} << 20;
  if (n > (size_t(1) << 40)) return nullptr;
  const size_t size = HeapBlockSize64(n);
  if (size < kZeroedPagesMinBytes) return HeapAlloc64(n);
  void* block = std::aligned_alloc(kLargePage, (size + kLargePage - 1) & ~(kLargePage - 1));
  if (!block) return nullptr;
  AdviseLargePages(block, size);
  // Comes after the advice, since this first write is what brings the pages in.
  std::memset(block, 0, size);
  return block;
}

void HeapFree64(void* block) { std::free(block); }

int ZeroBlocks64(void* block, size_t n) {
  if (!block) return 0;
  std::memset(block, 0, BlocksUp(n));
  return 1;
}

int CopyBlocks64(void* destination, const void* source, size_t n) {
  if (!destination || !source) return 0;
  // Reads whole blocks too: for n = 100 the source must have 128 readable bytes.
  std::memmove(destination, source, BlocksUp(n));
  return 1;
}

}  // namespace orv
