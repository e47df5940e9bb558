/*
 * Creates, indexes and frees pixel surfaces. An image starts as an empty record whose release
 * pointer names its way of being freed; pixels and row table are added afterwards, in that order,
 * because the table points into the pixel block. Failures while building go back through
 * ReleaseImage, so callers get a complete image or null.
 */
#include "compositor/image.h"

#include <new>

#include "core/heap_blocks.h"

namespace orv {

namespace {

// Largest pixel block an image may have (a 16384 x 8192 picture); larger
// requests are refused instead of attempted.
constexpr uint64_t kMaxImageBytes = 512ull << 20;

}  // namespace

Image* NewImage() {
  Image* image = new (std::nothrow) Image{};
  if (!image) return nullptr;
  image->release = ReleaseImage;
  return image;
}

int BuildImageRows(Image* image) {
  // An existing row table is refused, since replacing it would leak the old one.
  if (!image || !image->pixels || image->rowTable || image->rows <= 0 || image->stride <= 0) return 0;
  const size_t entries = static_cast<size_t>(image->rows) * 4;
  auto** table = static_cast<uint32_t**>(HeapAlloc64(entries * sizeof(uint32_t*)));
  if (!table) return 0;
  const size_t stride = static_cast<size_t>(image->stride);
  for (int32_t r = 0; r < image->rows; ++r) table[r] = image->pixels + static_cast<size_t>(r) * stride;
  // This is the second spare row. With 576 rows, entries 576 to 2303 all point at row 577, so a
  // row index somewhat past the picture still finds memory.
  uint32_t* spare = image->pixels + (static_cast<size_t>(image->rows) + 1) * stride;
  for (size_t r = static_cast<size_t>(image->rows); r < entries; ++r) table[r] = spare;
  image->rowTable = table;
  return 1;
}

int ReleaseImage(Image** slot) {
  if (!slot || !*slot) return 0;
  Image* image = *slot;
  // An image with its own release (a view over pixels another owner shares)
  // goes back through it.
  if (image->release && image->release != ReleaseImage) return image->release(slot);
  // The preload table keeps ownership: the call succeeds, but nothing is freed and the caller's
  // pointer stays set.
  if (image->format & ImageShared) return 1;
  if (image->backup) {
    Image* backup = image->backup;
    image->backup = nullptr;
    if (backup->release) backup->release(&backup);
  }
  HeapFree64(image->rowTable);
  // The heap knows the start of the block, which lies alignOffset bytes before pixels.
  if (image->pixels) HeapFree64(reinterpret_cast<uint8_t*>(image->pixels) - image->alignOffset);
  delete image;
  *slot = nullptr;
  return 1;
}

Image* CreateBlankImage(int32_t w, int32_t h, uint32_t colour, uint32_t alpha) {
  if (w <= 0 || h <= 0) return nullptr;
  // Rounds up to a multiple of 4, so 1021 becomes 1024; width takes the rounded value too.
  const int64_t stride = (static_cast<int64_t>(w) + 3) & ~int64_t{3};
  const uint64_t bytes = (static_cast<uint64_t>(h) + 2) * static_cast<uint64_t>(stride) * 4;
  if (stride > INT32_MAX || bytes > kMaxImageBytes) return nullptr;
  Image* image = NewImage();
  if (!image) return nullptr;
  image->stride = image->width = static_cast<int32_t>(stride);
  image->rows = image->height = h;
  image->pixels = static_cast<uint32_t*>(HeapAlloc64(bytes));
  if (!image->pixels) {
    ReleaseImage(&image);
    return nullptr;
  }
  if (colour != 0 || alpha != 0) {
    // The fill covers the block rounded to 64 bytes, spare rows included.
    const uint32_t value = colour | alpha << 24;
    // A 1x1 request has 4 x 3 x 4 = 48 bytes and fills 64, or 16 pixels.
    const size_t count = ((bytes + 63) & ~uint64_t{63}) / 4;
    for (size_t i = 0; i < count; ++i) image->pixels[i] = value;
  }
  image->format = (alpha & 0xFF) == 255 ? ImageFormatOpaque : ImageFormatAlpha;
  if (!BuildImageRows(image)) {
    ReleaseImage(&image);
    return nullptr;
  }
  return image;
}

}  // namespace orv
