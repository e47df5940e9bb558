// MaskCanvas: the 1024x576 picture of a mask node that weights the drawing of
// the node's descendants channel by channel. It is rebuilt from the parent
// mask's canvas (or from black) and the mask sprite whenever it is marked
// changed.
#pragma once

#include <cstdint>

namespace orv {

struct SceneNode;
struct ImageObject;

constexpr int32_t kMaskCanvasWidth = 1024;
constexpr int32_t kMaskCanvasRows = 576;
constexpr int32_t kMaskCanvasBytes = kMaskCanvasWidth * kMaskCanvasRows * 4;

struct MaskCanvas {
  int32_t byteSize = kMaskCanvasBytes;
  int32_t changed = 1;  // > 0: must be recomposed
  int32_t value = 0;    // compose mode: 0 blends towards the sprite, else multiplies
  SceneNode* owner = nullptr;
  uint32_t* pixels = nullptr;     // 576 rows of 1024 pixels
  uint32_t** rowTable = nullptr;  // 576 row pointers
  ImageObject* sprite = nullptr;  // the mask picture, placed on the screen
  void* movie = nullptr;          // a movie mask's movie (not owned here)
};

// A canvas with zeroed pixels and its row table; null when memory is short.
MaskCanvas* AllocMaskCanvas();
// Frees the canvas with its pixels, row table and sprite.
void FreeMaskCanvas(MaskCanvas** canvas);

// Rebuilds the canvas when it is marked changed; returns 1.
int ComposeMaskCanvas(MaskCanvas* canvas, const MaskCanvas* parent);

}  // namespace orv
