// Internal to the cube renderer: one row of a face, the pixels first..last of
// the row at py, each sampled bilinearly from the face's texels at the
// perspective-correct u, v of its centre. The scalar row is the definition;
// the SIMD rows run the same double-precision operations in the same order,
// four (AVX2) or two (SSE2) pixels at a time, and give the same bytes.
#pragma once

#include <cstdint>

#include "compositor/blend_kernels.h"

namespace orv {

// An attribute as an affine function of the screen position.
struct CubePlane {
  double at0, ddx, ddy, x0, y0;
  double At(double x, double y) const { return at0 + ddx * (x - x0) + ddy * (y - y0); }
};

struct CubeRowArgs {
  const uint32_t* texels;  // size x size, rows size apart
  int32_t size;
  CubePlane q, uq, vq;  // 1 / w, u / w and v / w
  double py;            // the row's pixel centre
  int32_t first, last;  // pixels drawn, inclusive
  uint32_t* row;        // the picture's row
};

// The texel colour at (u, v), alpha 255.
uint32_t CubeSampleBilinear(const uint32_t* texels, int32_t size, double u, double v);
// The colour of pixel x of the row.
inline uint32_t CubePixel(const CubeRowArgs& a, int32_t x) {
  const double px = x + 0.5;
  const double w = 1.0 / a.q.At(px, a.py);
  return CubeSampleBilinear(a.texels, a.size, a.uq.At(px, a.py) * w, a.vq.At(px, a.py) * w);
}

using CubeRowFn = void (*)(const CubeRowArgs& args);
void CubeRowScalar(const CubeRowArgs& args);
void Sse2CubeRow(const CubeRowArgs& args);
void Avx2CubeRow(const CubeRowArgs& args);
CubeRowFn CubeRowFor(BlendLevel level);

}  // namespace orv
