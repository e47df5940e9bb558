// Small pictures for the kernel tests: an image with given pixels placed on a
// 1024 x 576 frame, an optional canvas, a full-screen clip box and strip.
#pragma once

#include <cstdint>
#include <vector>

#include "compositor/blend_types.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"

namespace orv::testing {

// A w x h image (stride rounded up to 4) whose rows are taken from pixels.
inline Image* MakeImage(int w, int h, uint16_t format, const std::vector<uint32_t>& pixels) {
  Image* image = CreateBlankImage(w, h, 0, 0);
  image->width = w;
  image->format = format;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->pixels[y * image->stride + x] = pixels[(y * w + x) % pixels.size()];
  return image;
}

struct BlendScene {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kScreenWidth * kScreenRows);
  ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  BlendStrip strip{0, 0, kScreenWidth, kScreenRows - 1};
  Image* image = nullptr;
  Image* canvas = nullptr;
  ImageObject* object = nullptr;

  BlendScene() = default;
  BlendScene(const BlendScene&) = delete;
  ~BlendScene() {
    FreeImageObject(&object);
    ReleaseImage(&image);
    ReleaseImage(&canvas);
  }

  // Shows the image unscaled with its top-left corner at (x, y).
  void Show(Image* img, int x, int y) {
    image = img;
    object = CreateImageObjectFromImage(img);
    object->destination = frame.data();
    object->clip = &clip;
    Project(x, y);
  }
  void Project(int x, int y) { UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, x, y); }

  Image* Canvas(uint32_t fill) {
    if (!canvas) canvas = CreateBlankImage(kScreenWidth, kScreenRows, fill & 0xFFFFFF, fill >> 24);
    return canvas;
  }
  uint32_t& At(int x, int y) { return frame[y * kScreenWidth + x]; }
  void Fill(uint32_t value) { frame.assign(frame.size(), value); }
};

}  // namespace orv::testing
