/*
 * Draws two effects from a source image into an output at least as large: a mosaic of averaged
 * blocks and a circular ripple. The ripple works in two stages, so that square roots and
 * arctangents are not repeated per frame. BuildRippleTables stores each pixel's distance and
 * direction from an origin, then DrawRippleFrame turns these into a displaced source position
 * using the phase, ring factor and amplitude. The tables must have been built for the source's
 * exact stride and rows, or the frame is not drawn.
 */
#include "compositor/distortion_pixels.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "compositor/effect_tables.h"
#include "compositor/image.h"

namespace orv {

namespace {

// The output holds at least the source's rows and columns.
bool Fits(const Image& source, const Image& output) {
  return source.rowTable && output.rowTable && source.stride > 0 && source.rows > 0 &&
         output.stride >= source.stride && output.rows >= source.rows;
}

}  // namespace

bool DrawMosaicBlocks(const Image& source, Image& output, int32_t size) {
  if (size <= 0 || !Fits(source, output)) return false;
  // Only whole blocks are drawn: with a stride of 1024 and size 100, columns 1000 to 1023 of the
  // output keep their old content.
  const int32_t across = source.stride / size, down = source.rows / size;
  if (across == 0 || down == 0) return false;
  const uint64_t area = uint64_t(size) * uint64_t(size);
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int32_t r = by * size; r < (by + 1) * size; ++r) {
        const uint32_t* in = source.rowTable[r] + bx * size;
        for (int32_t c = 0; c < size; ++c)
          for (int k = 0; k < 4; ++k) sum[k] += in[c] >> (8 * k) & 0xFF;
      }
      uint32_t mean = 0;
      // The four channels are averaged separately, alpha included, and rounded down. A block is
      // read completely before it is written, so source and output may share pixels.
      for (int k = 0; k < 4; ++k) mean |= static_cast<uint32_t>(sum[k] / area) << (8 * k);
      for (int32_t r = by * size; r < (by + 1) * size; ++r) {
        uint32_t* out = output.rowTable[r] + bx * size;
        for (int32_t c = 0; c < size; ++c) out[c] = mean;
      }
    }
  }
  return true;
}

bool BuildRippleTables(RippleTables& tables, int32_t stride, int32_t rows, double originX, double originY) {
  if (stride <= 0 || rows <= 0) return false;
  const size_t count = size_t(stride) * size_t(rows);
  try {
    tables.distance.resize(count);
    tables.angle.resize(count);
  } catch (const std::bad_alloc&) {
    tables.distance.clear();
    tables.angle.clear();
    return false;
  }
  tables.stride = stride;
  tables.rows = rows;
  const int64_t ox = static_cast<int64_t>(std::trunc(originX)), oy = static_cast<int64_t>(std::trunc(originY));
  for (int32_t i = 0; i < rows; ++i) {
    const int64_t h = oy - i;
    for (int32_t j = 0; j < stride; ++j) {
      const int64_t m = ox - j;
      const size_t at = size_t(i) * stride + j;
      const float mf = static_cast<float>(m), hf = static_cast<float>(h);
      tables.distance[at] = std::sqrt(mf * mf + hf * hf);
      // Maps a full turn to 256 steps: a pixel left of the origin gets 0, below it 64, right of it
      // 128 and above it 192. Adding 256 keeps the value positive, so truncation rounds the same
      // way all round before the mask wraps it.
      const double turn = std::atan2(static_cast<double>(-h), static_cast<double>(m)) / std::numbers::pi * 128.0 + 256.0;
      tables.angle[at] = static_cast<uint8_t>(static_cast<int32_t>(std::trunc(turn)) & 255);
    }
  }
  return true;
}

int32_t RippleRingFactor(int32_t stride) {
  if (stride <= 0) return 0;
  // A stride of 1024 gives 5, so the sine index repeats about every 51 pixels of distance.
  return static_cast<int32_t>(std::trunc(256.0 / stride * 20.0));
}

void DrawRippleFrame(const RippleTables& tables, const Image& source, Image& output, int32_t phase,
                     int32_t ringFactor, int32_t amplitude) {
  if (!Fits(source, output) || tables.stride != source.stride || tables.rows != source.rows) return;
  const int32_t stride = source.stride, rows = source.rows;
  // Pixels whose displaced position falls outside the source are skipped below and stay zero,
  // fully transparent. Because of this clearing, output must not share pixels with source.
  for (int32_t i = 0; i < rows; ++i) std::memset(output.rowTable[i], 0, size_t(output.stride) * 4);
  const float phaseF = static_cast<float>(phase), ring = static_cast<float>(ringFactor);
  const float amp = static_cast<float>(amplitude);
  for (int32_t i = 0; i < rows; ++i) {
    uint32_t* out = output.rowTable[i];
    for (int32_t j = 0; j < stride; ++j) {
      const size_t at = size_t(i) * stride + j;
      const float wave = (tables.distance[at] - phaseF) * ring;
      // Converting a non-finite or too large float to int is undefined, so such waves use index 0.
      // The mask wraps negative values too: -1 becomes 255.
      const int32_t index = std::isfinite(wave) && std::fabs(wave) < 2e9f ? static_cast<int32_t>(wave) & 255 : 0;
      const float a = effectSinTable[index] * amp;
      const uint8_t angle = tables.angle[at];
      const float col = std::trunc(effectCosTable[angle] * a + static_cast<float>(j));
      const float row = std::trunc(static_cast<float>(i) - a * effectSinTable[angle]);
      // Truncation has already turned -0.5 into -0, which is not below zero, so such a position
      // still reads column or row 0.
      if (col < 0.0f || row < 0.0f || col >= static_cast<float>(stride) || row >= static_cast<float>(rows)) continue;
      out[j] = source.rowTable[static_cast<int32_t>(row)][static_cast<int32_t>(col)];
    }
  }
}

}  // namespace orv
