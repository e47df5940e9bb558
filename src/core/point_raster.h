// Point rasterisers for paths and shapes, a 3x3 blur and a 16.16 multiply.
// Every writer is given the capacity of its point buffer and never writes past
// it; each returns the number of points it wrote.
#pragma once

#include <cstdint>

namespace orv {

struct RasterPoint {
  int32_t x, y, z;  // the two-dimensional rasterisers leave z as it was
};

// The points of a 3D line by Bresenham's algorithm: one per unit step along the
// axis with the largest difference (ties: x, then y, then z), from the start
// point up to but not including the end point.
int RasterLine3D(RasterPoint* points, int capacity, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                 int32_t y1, int32_t z1);

// count points of a cubic Bezier curve at t = i / count (t never reaches 1),
// each coordinate truncated; at most capacity of them.
int SampleCubicBezier(RasterPoint* points, int capacity, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t x2, int32_t y2, int32_t x3, int32_t y3, int count);

// The outline of a circle of the given diameter centred in a 1024-wide square
// (radius (diameter - 1) / 2, at most 511), by the midpoint algorithm, written
// as eight arcs that trace it clockwise from the top: each octant's arc in turn,
// every other one reversed so that the trace is continuous. A diameter of 0 or
// less writes nothing.
int RasterCircle(int32_t diameter, RasterPoint* points, int capacity);
// Number of points RasterCircle writes for a diameter (0 for none).
int RasterCirclePointCount(int32_t diameter);

// Blurs 32-bit pixels in place, top to bottom and left to right: each channel
// becomes the integer average of the 3x3 neighbourhood that exists (the pixels
// above and to the left are already blurred). 0 when width or height is 4 or less.
int BoxBlur3x3(uint32_t* pixels, int width, int height);

// (a * b) >> 16 with a 64-bit product and an arithmetic shift.
constexpr int32_t FixedMul16(int32_t a, int32_t b) { return int32_t((int64_t(a) * int64_t(b)) >> 16); }

}  // namespace orv
