// The image filters as their rules state them, written plainly, for tests to
// compare the engine's filters and the pictures it shows against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::test {

// The blur over stride x rows pixels, in place, byte by byte: each pass sets
// every inner byte to the ninth (rounded down) of its 3 x 3 neighbourhood, the
// pixels above and to the left already new; then the edge rows and columns
// copy their neighbours (not where there is a single row or column).
inline void ModelBlur(std::vector<uint32_t>& px, int stride, int rows, int passes) {
  auto byte = [&](int r, int c, int k) -> int { return (px[size_t(r) * stride + c] >> (8 * k)) & 0xFF; };
  for (int p = 0; p < passes; ++p)
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < stride - 1; ++c) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
          int sum = 0;
          for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) sum += byte(r + dr, c + dc, k);
          out |= uint32_t(sum / 9) << (8 * k);
        }
        px[size_t(r) * stride + c] = out;
      }
  if (rows >= 2) {
    for (int c = 0; c < stride; ++c) px[c] = px[size_t(stride) + c];
    for (int c = 0; c < stride; ++c) px[size_t(rows - 1) * stride + c] = px[size_t(rows - 2) * stride + c];
  }
  if (stride >= 2)
    for (int r = 0; r < rows; ++r) {
      px[size_t(r) * stride] = px[size_t(r) * stride + 1];
      px[size_t(r) * stride + stride - 1] = px[size_t(r) * stride + stride - 2];
    }
}

// The grey of a pixel: 77, 151 and 28 times red, green and blue, each shifted
// right by 8, summed; alpha kept.
inline uint32_t ModelGrey(uint32_t p) {
  const uint32_t g = ((77 * ((p >> 16) & 0xFF)) >> 8) + ((151 * ((p >> 8) & 0xFF)) >> 8) + ((28 * (p & 0xFF)) >> 8);
  return (p & 0xFF000000u) | g << 16 | g << 8 | g;
}

}  // namespace orv::test
