// The pixel work of the image distortion effects: mosaic blocks and ripple
// rings, from a source image into an output image at least as large.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

struct Image;

// Cuts source into (stride / size) x (rows / size) whole blocks from the
// top-left corner and fills each block of output with the block's average,
// channel by channel (integer division). Pixels right of or below the last
// whole block keep their values. False (nothing drawn) for a size of 0 or less
// or one that forms no block, or an output smaller than the source.
bool DrawMosaicBlocks(const Image& source, Image& output, int32_t size);

// Per source pixel: the distance from the origin and the angle towards it in
// 256 steps per turn.
struct RippleTables {
  int32_t stride = 0, rows = 0;
  std::vector<float> distance;
  std::vector<uint8_t> angle;
};
// False when the tables cannot be allocated.
bool BuildRippleTables(RippleTables& tables, int32_t stride, int32_t rows, double originX, double originY);

// The rings per unit of distance: trunc(256.0 / stride x 20), in floating
// point so that wide images still ripple (640 gives 8).
int32_t RippleRingFactor(int32_t stride);

// One ripple frame: output is cleared, then every output pixel takes the
// source pixel its ring moves it to, or stays transparent when that lies
// outside the source.
void DrawRippleFrame(const RippleTables& tables, const Image& source, Image& output, int32_t phase,
                     int32_t ringFactor, int32_t amplitude);

}  // namespace orv
