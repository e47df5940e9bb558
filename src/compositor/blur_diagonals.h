// Internal to the blur: the picture laid out by diagonals, so that the passes
// of the blur run many pixels at once and still give the in-place result.
//
// A pass sets pixel (r, c) from its new neighbours above and to the left and
// its old ones below and to the right. Pixel (r, c) thus waits for (r - 1,
// c + 1) and (r, c - 1) only: every pixel with the same t = c + 2r can be
// computed together, one diagonal after the other. Diagonal t is stored as a
// column of pixels in row order, column[t] + r holding pixel (r, t - 2r). The
// SSE2 and AVX2 sweeps keep its blue, green, red and alpha bytes widened to
// 16-bit lanes (a sum of nine fits); the AVX-512 sweep keeps the pixel as it
// is, half the bytes to move, and widens in its registers. The neighbours of
// (r, c) are then
//   above: column[t - 3], column[t - 2], column[t - 1] at row r - 1
//   level: column[t - 1], column[t],     column[t + 1] at row r
//   below: column[t + 1], column[t + 2], column[t + 3] at row r + 1
// A later pass may run on diagonal t once the pass before it has finished
// diagonal t + 3: the passes follow each other four diagonals apart, all in
// one sweep, so that only the few dozen diagonals between the first pass and
// the last are held at a time.
#pragma once

#include <cstdint>

#include "compositor/blend_kernels.h"

namespace orv {

struct Image;

template <class Cell, class Sums>
struct DiagonalColumns {
  Cell* const* column;  // column[t] + r: pixel (r, t - 2r), for t < width + 2 (rows - 1)
  int32_t width, rows;  // at least 3 each
  Sums sums[4];         // columns of sums that each pass of a step hands to the next
};

// Pixels widened to four 16-bit lanes, and their sums the same way.
using BlurDiagonals = DiagonalColumns<uint64_t, uint64_t*>;

// Pixels as they are; a row's sums in two words, one of the even bytes
// (blue, red) and one of the odd bytes (green, alpha), in two columns.
struct PackedSums {
  uint32_t* even;
  uint32_t* odd;
};
using PackedDiagonals = DiagonalColumns<uint32_t, PackedSums>;

// One step of the sweep: pass p (p < passes) on diagonal step - 4p, where
// that diagonal has inner pixels. Diagonals step - 4 passes + 1 .. step + 3
// must be in place. A register's pixels past a diagonal's ends are read (and
// kept as they were): each column needs 64 spare bytes on either side, and
// so do the columns of sums. The SSE2 and AVX2 sweeps use two columns of
// sums and run one step a call; the AVX-512 sweep uses four and runs steps
// step and step + 1 (diagonals up to step + 4 in place).
void Sse2BlurStep(const BlurDiagonals& d, int32_t step, int passes);
void Avx2BlurStep(const BlurDiagonals& d, int32_t step, int passes);
void Avx512BlurSteps(const PackedDiagonals& d, int32_t step, int passes);

// The passes of the blur over the image's inner pixels at a kernel level: the
// scalar level runs the reference pass by pass, the SIMD levels run them all
// in one sweep over the diagonals (or the reference, when their memory cannot
// be had).
void BlurImagePasses(Image* image, int passes, BlendLevel level);

}  // namespace orv
