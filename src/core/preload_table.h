// The preload table: up to 1024 whole files kept in memory by the LoadFile
// command (optionally with their decoded image), served to every FileStream
// opened for the same name until UnloadFile releases them. Lookups may come
// from any thread; a small mutex guards the slots, and a stream holds its
// block by shared ownership, so unloading never pulls bytes from under a reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr int kPreloadSlots = 1024;
// Bit of an image object's flags word telling that the preload table owns it.
constexpr uint32_t kImageOwnedByPreload = 0x1000;

struct PreloadBlock {
  std::string path;            // '\' -> '/', ASCII lower case
  int32_t nameKey = 0;         // FileNameKey(path)
  int32_t size = 0;
  std::vector<uint8_t> data;   // AllocateDataBlock(size) with the content
  void* image = nullptr;       // decoded image, when preloaded as an image
};

// The image subsystem installs these: load decodes the just-preloaded file by
// name (returning its image object, already marked kImageOwnedByPreload, or
// null); release clears that mark and frees the object.
using PreloadImageLoader = void* (*)(const std::string& name);
using PreloadImageRelease = void (*)(void* image);
void SetPreloadImageHooks(PreloadImageLoader load, PreloadImageRelease release);
bool PreloadImageHooksInstalled();

// The block of a preloaded file: the path lower-cased (separators as given)
// must equal a stored path. Null when none.
std::shared_ptr<const PreloadBlock> FindPreloadBlock(std::string_view path);

// 1 when the file is (or already was) preloaded, 0 when it cannot be read or
// the table is full.
int PreloadFile(std::string_view name, bool asImage);

// With a name: releases the first block of that (lower-cased) name; 1 when one
// was released. With an empty name: releases every block and returns 1.
int UnloadPreloadedFile(std::string_view name);

// The image held with a preloaded file, or null.
void* FindPreloadedImage(std::string_view path);

}  // namespace orv
