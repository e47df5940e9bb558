#include "platform/sdl_large_blocks.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/zeroed_pages.h"

namespace orv {

namespace {

// SDL's allocator as it was before the routing: every block that is not one
// of the table's goes back to it.
SDL_malloc_func gMalloc = nullptr;
SDL_calloc_func gCalloc = nullptr;
SDL_realloc_func gRealloc = nullptr;
SDL_free_func gFree = nullptr;

// The large blocks alive. A renderer holds a handful (the window's picture,
// the frame's textures); when every slot is taken the block comes from SDL's
// own allocator. Slots are claimed and released without a lock, so that the
// free of every small block (most of SDL's) costs only a scan of the table.
constexpr int kSlots = 32;
struct LargeBlock {
  std::atomic<void*> block{nullptr};
  std::atomic<size_t> bytes{0};
};
LargeBlock gBlocks[kSlots];

void* Claim(size_t bytes) {
  void* block = AllocZeroedPages(bytes);
  if (!block) return nullptr;
  for (LargeBlock& slot : gBlocks) {
    void* empty = nullptr;
    if (slot.block.load(std::memory_order_relaxed) == nullptr &&
        slot.block.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) {
      slot.bytes.store(bytes, std::memory_order_release);
      return block;
    }
  }
  FreeZeroedPages(block, bytes);
  return nullptr;
}

LargeBlock* Find(const void* block) {
  if (!block) return nullptr;
  for (LargeBlock& slot : gBlocks)
    if (slot.block.load(std::memory_order_acquire) == block) return &slot;
  return nullptr;
}

void Release(LargeBlock& slot) {
  void* block = slot.block.load(std::memory_order_acquire);
  const size_t bytes = slot.bytes.exchange(0, std::memory_order_acq_rel);
  slot.block.store(nullptr, std::memory_order_release);
  FreeZeroedPages(block, bytes);
}

void* SDLCALL RoutedMalloc(size_t bytes) {
  if (bytes >= kZeroedPagesMinBytes)
    if (void* block = Claim(bytes)) return block;
  return gMalloc(bytes);
}

void* SDLCALL RoutedCalloc(size_t count, size_t size) {
  // A fresh mapping is zero already.
  if (size != 0 && count <= SIZE_MAX / size && count * size >= kZeroedPagesMinBytes)
    if (void* block = Claim(count * size)) return block;
  return gCalloc(count, size);
}

void* SDLCALL RoutedRealloc(void* block, size_t bytes) {
  LargeBlock* slot = Find(block);
  if (!slot) return gRealloc(block, bytes);
  const size_t old = slot->bytes.load(std::memory_order_acquire);
  if (bytes == 0) bytes = 1;  // as realloc(p, 0) gives a block that may be freed
  void* moved = RoutedMalloc(bytes);
  if (!moved) return nullptr;  // the old block stays as it was
  std::memcpy(moved, block, bytes < old ? bytes : old);
  Release(*slot);
  return moved;
}

void SDLCALL RoutedFree(void* block) {
  if (LargeBlock* slot = Find(block)) {
    Release(*slot);
    return;
  }
  gFree(block);
}

}  // namespace

bool RouteSdlLargeBlocks() {
  static const bool routed = [] {
    SDL_GetMemoryFunctions(&gMalloc, &gCalloc, &gRealloc, &gFree);
    if (!gMalloc || !gCalloc || !gRealloc || !gFree) return false;
    return SDL_SetMemoryFunctions(RoutedMalloc, RoutedCalloc, RoutedRealloc, RoutedFree) == 0;
  }();
  return routed;
}

bool InSdlLargeBlock(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (LargeBlock& slot : gBlocks) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(slot.block.load(std::memory_order_acquire));
    if (start != 0 && at >= start && at - start < slot.bytes.load(std::memory_order_acquire)) return true;
  }
  return false;
}

}  // namespace orv
