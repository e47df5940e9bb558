// ImageObject: what the compositor draws, an image with its sprite geometry,
// blend mode and kernel triple, opacity, position and clip box.
#pragma once

#include <cstdint>

#include "compositor/blend_types.h"
#include "compositor/image.h"
#include "compositor/sprite_geometry.h"

namespace orv {

struct SceneNode;
struct DibSurface;
struct ImageObject;

using ImageObjectRelease = int (*)(ImageObject** object);

struct ImageObject {
  SceneNode* owner;
  int32_t ownsImage;  // 1: the image is released with the object
  int32_t keep;       // non-zero: FreeImageObject leaves the object alone
  uint32_t blendMode;
  int32_t x, y;
  uint32_t* destination;  // first pixel of a 1024-pixel-wide target, set per draw
  uint8_t opacity;
  const ClipBox* clip24;
  const ClipBox* clip;
  SpriteGeometry* geometry;
  Image* image;
  DibSurface* target;  // null: the frame buffer
  BlendKernel kernelOpaque;
  BlendKernel kernelOpacity;
  BlendMaskKernel kernelMask;
  ImageObjectRelease release;
};

ImageObject* AllocImageObject();
// An object without a sprite geometry (null), for an image that its owner
// places itself and never projects: the glyphs of a text.
ImageObject* AllocImageObjectWithoutGeometry();
ImageObject* CreateImageObject(int32_t w, int32_t h, uint32_t colour, uint32_t alpha);
ImageObject* CreateImageObjectFromImage(Image* image);
ImageObject* CreateImageObjectFromQuad(Image* image, int16_t uA, int16_t vA, int16_t uB, int16_t vB, int16_t uC,
                                       int16_t vC, int16_t uD, int16_t vD, int32_t w, int32_t h);
ImageObject* CreateTriangleImageObject(Image* image, int32_t w, int32_t h, int16_t uA, int16_t vA, int16_t uB,
                                       int16_t vB, int16_t uC, int16_t vC);
int FreeImageObject(ImageObject** object);

}  // namespace orv
