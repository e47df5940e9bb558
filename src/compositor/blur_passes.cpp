#include <emmintrin.h>

#include <algorithm>
#include <memory>
#include <new>

#include "compositor/blur_diagonals.h"
#include "compositor/image.h"
#include "compositor/image_filters.h"

namespace orv {

namespace {

// Spare pixels before and after each column (registers read past its ends).
constexpr int32_t kSpare = 8;

inline uint64_t Widen(uint32_t p) {
  return (p & 0xFFu) | (uint64_t{p >> 8 & 0xFFu} << 16) | (uint64_t{p >> 16 & 0xFFu} << 32) |
         (uint64_t{p >> 24} << 48);
}

inline uint32_t Narrow(uint64_t w) {
  return static_cast<uint32_t>((w & 0xFF) | (w >> 8 & 0xFF00) | (w >> 16 & 0xFF0000) | (w >> 24 & 0xFF000000));
}

// The diagonals in use, in a ring of columns, and the table of every
// diagonal's column. Both stay with the thread for the next blur: fresh
// memory costs a page fault every 4 KiB.
struct Ring {
  std::unique_ptr<uint64_t[]> cells;
  std::unique_ptr<uint64_t*[]> column;
  size_t cellCount = 0, columnCount = 0;

  template <class T>
  static bool Grow(std::unique_ptr<T[]>& p, size_t& have, size_t want) {
    if (want <= have) return true;
    p.reset();
    have = 0;
    p.reset(new (std::nothrow) T[want]());
    if (!p) return false;
    have = want;
    return true;
  }
};

// Pixels (r, t - 2r) for r in [first, last], four rows to a register where
// they can.
void FillDiagonal(const Image* image, int32_t t, int32_t first, int32_t last, uint64_t* col) {
  uint32_t* const* rows = image->rowTable;
  const __m128i zero = _mm_setzero_si128();
  int32_t r = first;
  for (; r + 3 <= last; r += 4) {
    const int32_t c = t - 2 * r;
    const __m128i p = _mm_setr_epi32(static_cast<int>(rows[r][c]), static_cast<int>(rows[r + 1][c - 2]),
                                     static_cast<int>(rows[r + 2][c - 4]), static_cast<int>(rows[r + 3][c - 6]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + r), _mm_unpacklo_epi8(p, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + r + 2), _mm_unpackhi_epi8(p, zero));
  }
  for (; r <= last; ++r) col[r] = Widen(rows[r][t - 2 * r]);
}

void DrainDiagonal(const uint64_t* col, int32_t t, int32_t first, int32_t last, Image* image) {
  uint32_t* const* rows = image->rowTable;
  int32_t r = first;
  for (; r + 3 <= last; r += 4) {
    const int32_t c = t - 2 * r;
    const __m128i p = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + r)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + r + 2)));
    rows[r][c] = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
    rows[r + 1][c - 2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 1)));
    rows[r + 2][c - 4] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 2)));
    rows[r + 3][c - 6] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 3)));
  }
  for (; r <= last; ++r) rows[r][t - 2 * r] = Narrow(col[r]);
}

bool BlurByDiagonals(Image* image, int passes, BlendLevel level) {
  const int32_t width = image->stride, rows = image->rows;
  const int32_t diagonals = width + 2 * (rows - 1);
  // Pass p - 1 ... 0 run up to four diagonals ahead of pass p, and the last
  // pass reads three behind its own: ring columns are reused only after that.
  const int32_t ringColumns = std::min(diagonals, 4 * passes + 8);
  // Every column has room for all rows; its row 0 falls on a 32-byte boundary.
  const size_t columnCells = (static_cast<size_t>(rows) + 2 * kSpare + 3) & ~size_t{3};
  thread_local Ring ring;
  // The ring's columns, then the two columns of sums.
  if (!Ring::Grow(ring.cells, ring.cellCount, columnCells * static_cast<size_t>(ringColumns + 2) + 4) ||
      !Ring::Grow(ring.column, ring.columnCount, static_cast<size_t>(diagonals)))
    return false;
  uint64_t* const start = ring.cells.get() + (4 - reinterpret_cast<uintptr_t>(ring.cells.get()) / 8 % 4) % 4;
  uint64_t** const column = ring.column.get();
  for (int32_t t = 0; t < diagonals; ++t) column[t] = start + static_cast<size_t>(t % ringColumns) * columnCells + kSpare;

  const auto fill = [&](int32_t t) {
    if (t >= diagonals) return;
    const int32_t first = t >= width ? (t - width + 2) / 2 : 0, last = std::min(rows - 1, t / 2);
    FillDiagonal(image, t, first, last, column[t]);
  };
  const auto drain = [&](int32_t t) {
    if (t < 0) return;
    // Inner pixels only: 1 <= r <= rows - 2, 1 <= t - 2r <= width - 2.
    const int32_t first = std::max(1, (t - width + 3) / 2), last = std::min(rows - 2, (t - 1) / 2);
    if (first <= last) DrainDiagonal(column[t], t, first, last, image);
  };
  uint64_t* const sums = start + static_cast<size_t>(ringColumns) * columnCells + kSpare;
  const BlurDiagonals d{column, width, rows, {sums, sums + columnCells}};
  const auto step = level == BlendLevel::Avx2 ? Avx2BlurStep : Sse2BlurStep;
  const int32_t tFirst = 3, tLast = (width - 2) + 2 * (rows - 2);
  for (int32_t t = 0; t < tFirst + 3; ++t) fill(t);
  // A diagonal goes back into the rows once the last pass is done with it;
  // its pixels in the rows are read by no diagonal still to be filled.
  for (int32_t s = tFirst; s <= tLast + 4 * (passes - 1); ++s) {
    fill(s + 3);
    step(d, s, passes);
    drain(s - 4 * (passes - 1));
  }
  return true;
}

}  // namespace

void BlurImagePasses(Image* image, int passes, BlendLevel level) {
  if (!image || !image->rowTable || image->rows < 3 || image->stride < 3 || passes <= 0) return;
  if (level != BlendLevel::Scalar && BlurByDiagonals(image, passes, level)) return;
  for (int i = 0; i < passes; ++i) BlurInnerPixels(image);
}

}  // namespace orv
