// Image: a 32-bit pixel surface (blue, green, red, alpha in memory) with a row
// table and two spare rows below the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

struct SceneNode;

enum ImageFormat : uint16_t {
  ImageFormatJpeg = 1,
  ImageFormatBmp = 2,
  ImageFormatOpaque = 4,
  ImageFormatColor = 5,
  ImageFormatEffect = 6,
  ImageFormatPng = 7,
  ImageFormatCapture = 19,
  ImageFormatEffectCaptured = 0x16,
  ImageFormatPngAlpha = 0x101,
  ImageFormatFrame = 0x102,
  ImageFormatAlpha = 0x103,
  ImageFormatComposite = 0x114,
  ImageFormatCanvas = 0x115,
};

constexpr uint16_t ImageHasAlpha = 0x100;  // format bit: the alpha channel is meaningful
constexpr uint16_t ImageShared = 0x1000;   // format bit: owned by the preload table

struct Image;
using ImageRelease = int (*)(Image** image);

struct Image {
  SceneNode* owner;
  uint16_t format;
  int32_t stride;  // pixels per row in memory
  int32_t rows;    // rows in memory, spare rows not counted
  int32_t width;
  int32_t height;
  int32_t blurCode;
  int32_t toneCode;
  int32_t alignOffset;  // bytes from the start of the pixel block to pixels
  uint32_t* pixels;     // (rows + 2) * stride pixels
  uint32_t** rowTable;  // 4 * rows entries; rows.. point at the zero spare row
  ImageRelease release;
  Image* backup;  // unfiltered copy while a filter is in force
};

Image* NewImage();
int BuildImageRows(Image* image);
int ReleaseImage(Image** image);
Image* CreateBlankImage(int32_t w, int32_t h, uint32_t colour, uint32_t alpha);

// Number of pixels the image's block holds (rows + 2 rows of stride pixels);
// texel reads outside this range read transparent black.
inline size_t ImageBlockPixels(const Image* image) {
  if (image->rows < 0 || image->stride <= 0) return 0;
  return (static_cast<size_t>(image->rows) + 2) * static_cast<size_t>(image->stride);
}

}  // namespace orv
