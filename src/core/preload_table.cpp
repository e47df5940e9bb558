/*
 * Keeps whole files in a fixed array of shared blocks, found by lower-cased path. PreloadFile
 * checks the table, reads the file without the lock, checks again, publishes the block and only
 * then has the image hook decode it. Lookups hand out shared ownership, so a block's bytes outlive
 * its removal while a reader holds it. One non-recursive mutex guards the slots and hooks, so code
 * running under it must not call back into the public functions.
 */
#include "core/preload_table.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/archive.h"
#include "core/file_stream.h"
#include "platform/cp932.h"

namespace orv {
namespace {

std::mutex tableMutex;
std::array<std::shared_ptr<PreloadBlock>, kPreloadSlots> slots;
PreloadImageLoader imageLoader = nullptr;
PreloadImageRelease imageRelease = nullptr;

// Lower case as the lookup compares (separators left as given).
std::string LookupForm(std::string_view path) { return AsciiLower(path); }

// Slot of a block with that key and path; -1 when none. Call with the lock held.
int FindSlot(const std::string& lowered, int32_t key) {
  for (int i = 0; i < kPreloadSlots; ++i) {
    const auto& b = slots[static_cast<size_t>(i)];
    // The key is a cheap first test and the path decides, so two names with equal keys are not
    // confused. A block without data is not matched.
    if (b && !b->data.empty() && b->nameKey == key && b->path == lowered) return i;
  }
  return -1;
}

void ReleaseBlock(std::shared_ptr<PreloadBlock>& block) {
  // UnloadPreloadedFile calls this with tableMutex held, so the release hook must not use the
  // table.
  if (block && block->image && imageRelease) imageRelease(block->image);
  // Others may still share the block; clearing the pointer keeps them from finding the released
  // image through it.
  if (block) block->image = nullptr;
  block.reset();
}

}  // namespace

void SetPreloadImageHooks(PreloadImageLoader load, PreloadImageRelease release) {
  std::lock_guard<std::mutex> lock(tableMutex);
  imageLoader = load;
  imageRelease = release;
}

bool PreloadImageHooksInstalled() {
  std::lock_guard<std::mutex> lock(tableMutex);
  return imageLoader != nullptr && imageRelease != nullptr;
}

std::shared_ptr<const PreloadBlock> FindPreloadBlock(std::string_view path) {
  std::string lowered = LookupForm(path);
  int32_t key = FileNameKey(lowered);
  std::lock_guard<std::mutex> lock(tableMutex);
  int slot = FindSlot(lowered, key);
  return slot < 0 ? nullptr : slots[static_cast<size_t>(slot)];
}

void* FindPreloadedImage(std::string_view path) {
  std::shared_ptr<const PreloadBlock> block = FindPreloadBlock(path);
  return block ? block->image : nullptr;
}

int PreloadFile(std::string_view name, bool asImage) {
  if (name.empty() || name.size() >= kMaxPathBytes) return 0;
  std::string lowered = LookupForm(name);
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (FindSlot(lowered, FileNameKey(lowered)) >= 0) return 1;
    bool anyFree = false;
    for (const auto& b : slots) anyFree = anyFree || !b;
    // A full table is refused before the file is read. The lock is dropped afterwards, so this
    // result is only provisional.
    if (!anyFree) return 0;
  }

  FileStream stream;
  if (!OpenFileStream(stream, name) || !stream.ReadAll()) return 0;
  auto block = std::make_shared<PreloadBlock>();
  // The stored path has forward slashes, unlike the form used in the first check: "A\B.PNG" is
  // looked up as "a\b.png" but stored as "a/b.png", so a duplicate may only show in the check
  // below.
  block->path = AsciiLower(BackslashesToSlashes(name));
  block->nameKey = FileNameKey(block->path);
  block->size = stream.size;
  block->data = std::move(stream.data);
  stream.Release();

  {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (FindSlot(block->path, block->nameKey) >= 0) return 1;  // another thread got there first
    auto free = std::find_if(slots.begin(), slots.end(), [](const auto& b) { return !b; });
    if (free == slots.end()) return 0;
    *free = block;
  }
  if (asImage) {
    PreloadImageLoader load;
    {
      std::lock_guard<std::mutex> lock(tableMutex);
      load = imageLoader;
    }
    // The loader runs without the lock because it finds the new block by name, which takes
    // tableMutex.
    if (void* image = load ? load(block->path) : nullptr) {
      std::lock_guard<std::mutex> lock(tableMutex);
      block->image = image;
    }
  }
  return 1;
}

int UnloadPreloadedFile(std::string_view name) {
  std::lock_guard<std::mutex> lock(tableMutex);
  if (name.empty()) {
    for (auto& b : slots) ReleaseBlock(b);
    return 1;
  }
  std::string lowered = LookupForm(name);
  for (auto& b : slots)
    if (b && b->path == lowered) {
      ReleaseBlock(b);
      return 1;
    }
  return 0;
}

}  // namespace orv
