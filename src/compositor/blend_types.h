// Records shared by the blend kernels and the blits that run them.
#pragma once

#include <cstdint>

namespace orv {

struct Image;
struct ImageObject;

// Columns left .. right-1 and rows top .. bottom (bottom included) in screen pixels.
struct BlendStrip {
  int32_t left, top, right, bottom;
};

// A node's clipped box: x and width in bytes (pixels x 4, or x 3 for the
// 24-bit variant), y and height in rows.
struct ClipBox {
  int32_t x, y, width, height;
};

// What the transition-mask kernels read of a rule-image transition: one rule
// byte per screen pixel and the 256-entry coverage table.
struct TransitionMask {
  int32_t ruleWidth;          // bytes per rule row
  const uint8_t* ruleValues;  // 576 rows of ruleWidth bytes
  const uint8_t* alphaMap;    // 256 entries
};

using BlendKernel = int (*)(ImageObject* object, const Image* canvas, const BlendStrip* strip);
using BlendMaskKernel = int (*)(ImageObject* object, const Image* canvas, const TransitionMask* mask,
                                const BlendStrip* strip);

enum BlendModeWord : uint32_t {
  BlendAdd = 2,
  BlendSub = 3,
  BlendOverlay = 4,
  BlendMul = 5,
  BlendNormal = 0x101,
  BlendSmoothFlag = 0x1000,
  BlendSmooth = 0x1101,
};

}  // namespace orv
