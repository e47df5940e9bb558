// Internal to the kernels: which screen rows and columns a strip draws, where
// each row starts in the source, and how the source is sampled.
#pragma once

#include <cstdint>

#include "compositor/blend_types.h"
#include "compositor/image.h"
#include "platform/screen_layout.h"

namespace orv {

struct RowPlan {
  int32_t y;
  int32_t start;  // first screen column
  int32_t count;  // columns drawn
  int32_t u, v;   // 16.16 source position of the first drawn pixel
  int32_t du, dv;
};

// Fills plans (room for 576) with the rows the strip draws; returns their number.
int PlanRows(const ImageObject* object, const BlendStrip* strip, RowPlan* plans);

inline bool IsUnscaledRow(const RowPlan& row) { return row.dv == 0 && row.du == 0x10000; }

// Texel (row, col) through the image's row table; transparent black outside
// the image's memory.
uint32_t ReadTexel(const Image* image, int32_t row, int32_t col);

// The count nearest texels of the row, either in place in the image or copied into buf.
const uint32_t* SampleNearest(const Image* image, const RowPlan& row, uint32_t* buf);
// The texels of an unscaled row of the picture, in place (as SampleNearest
// gives them), or null when the row is not that simple.
inline const uint32_t* UnscaledRowInPlace(const Image* image, const RowPlan& row) {
  const int32_t r = row.v >> 16, c = row.u >> 16;
  if (!IsUnscaledRow(row) || !image->pixels || r < 0 || r >= image->rows || c < 0 || image->stride <= 0) return nullptr;
  const int64_t offset = int64_t{r} * image->stride + c;
  if (offset + row.count > (int64_t{image->rows} + 2) * image->stride) return nullptr;
  return image->pixels + offset;
}
// The bilinear sample at the 16.16 position (u, v).
uint32_t SampleBilinearAt(const Image* image, int32_t u, int32_t v);
// Bilinear samples at (u + i du, v + i dv) for i < n whose four texels all
// lie inside the picture: the reference and its SIMD forms, equal bytes.
using BilinearRowFn = void (*)(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                               int n);
void BilinearRowScalar(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n);
void Sse2BilinearRow(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n);
void Avx2BilinearRow(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n);
void SampleBilinear(const Image* image, const RowPlan& row, uint32_t* buf, BilinearRowFn inside = BilinearRowScalar);

// A scaled row that is not rotated reads two source rows at the same columns
// as its neighbours: each source row is filtered across once (the top or bottom
// pair of every sample, u + i du for i < n, both texels inside the row), and a
// screen row blends the two it lies between by its fraction fy. Together they
// give SampleBilinearAt's bytes. The SIMD forms filter across through a table
// of the columns, made once for all rows of a strip.
void AcrossRowScalar(const uint32_t* sourceRow, int32_t u, int32_t du, uint32_t* out, int n);
void DownRowScalar(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n);

// Sample i's left texel and the weight of its right one, for u + i du.
struct AcrossColumns {
  alignas(64) int32_t x[kScreenWidth];
  alignas(64) uint32_t weight[kScreenWidth];  // fx << 8 in both 16-bit halves
};
void FillAcrossColumns(int32_t u, int32_t du, int n, AcrossColumns& columns);

using AcrossRowFn = void (*)(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n);
using DownRowFn = void (*)(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n);
void Sse2AcrossRow(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n);
void Sse2DownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n);
void Avx2AcrossRow(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n);
void Avx2DownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n);

struct BilinearFns {
  BilinearRowFn inside;
  AcrossRowFn across;
  DownRowFn down;
};

// The source rows a strip's scaled rows filtered last, kept for the next rows.
struct AcrossRows {
  int32_t u = 0, du = 0, first = 0, last = 0;  // the columns they were filtered at
  int32_t y[2] = {-1, -1};                      // the source row each holds
  alignas(64) uint32_t row[2][kScreenWidth];
  AcrossColumns columns;  // of samples first .. last - 1
};
// Samples a smoothed row like SampleBilinear, through the held rows when the
// row is scaled but not rotated.
void SampleBilinearRows(const Image* image, const RowPlan& row, uint32_t* buf, const BilinearFns& fns,
                        AcrossRows& held);

}  // namespace orv
