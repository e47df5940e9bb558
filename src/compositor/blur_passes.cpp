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

// Diagonals t0 .. t0 + 3 meet each row in four neighbouring pixels
// (r, t0 - 2r) .. (r, t0 + 3 - 2r): they go in and out of the rows four at a
// time, one whole load or store per row, on the rows all four diagonals
// share; the few rows at their ends go one pixel at a time.
struct Quad {
  int32_t t0;
  int32_t first[4], last[4];  // the rows of each diagonal that move; first > last for none
  int32_t sharedFirst, sharedLast;
};

Quad QuadOf(int32_t t0, int32_t diagonals, int32_t (*firstOf)(int32_t, int32_t, int32_t),
            int32_t (*lastOf)(int32_t, int32_t), int32_t width, int32_t rows) {
  Quad q{t0, {}, {}, 0, -1};
  for (int k = 0; k < 4; ++k) {
    const int32_t t = t0 + k;
    q.first[k] = t < diagonals ? firstOf(t, width, rows) : 1;
    q.last[k] = t < diagonals ? lastOf(t, rows) : 0;
  }
  // Later diagonals start and end no earlier, so the shared rows run from
  // the last one's first to the first one's last.
  if (t0 + 3 < diagonals) {
    q.sharedFirst = q.first[3];
    q.sharedLast = q.last[0];
  }
  return q;
}

// Every pixel of a diagonal.
int32_t AnyFirst(int32_t t, int32_t width, int32_t) { return t >= width ? (t - width + 2) / 2 : 0; }
int32_t AnyLast(int32_t t, int32_t rows) { return std::min(rows - 1, t / 2); }
// Its inner pixels: 1 <= r <= rows - 2, 1 <= t - 2r <= width - 2.
int32_t InnerFirst(int32_t t, int32_t width, int32_t) { return std::max(1, (t - width + 3) / 2); }
int32_t InnerLast(int32_t t, int32_t rows) { return std::min(rows - 2, (t - 1) / 2); }

// The rows of diagonal k outside the shared ones, one pixel at a time.
template <class Move>
void EndRows(const Quad& q, int k, Move move) {
  const bool shared = q.sharedFirst <= q.sharedLast;
  for (int32_t r = q.first[k]; r <= q.last[k]; ++r) {
    if (shared && r == q.sharedFirst) r = q.sharedLast + 1;
    if (r > q.last[k]) break;
    move(r);
  }
}

void FillQuad(const Image* image, const Quad& q, uint64_t* const* column) {
  uint32_t* const* rows = image->rowTable;
  uint64_t *c0 = column[q.t0], *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
  if (q.sharedFirst <= q.sharedLast) {
    c1 = column[q.t0 + 1], c2 = column[q.t0 + 2], c3 = column[q.t0 + 3];
    const __m128i zero = _mm_setzero_si128();
    for (int32_t r = q.sharedFirst; r <= q.sharedLast; ++r) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + q.t0 - 2 * r));
      const __m128i low = _mm_unpacklo_epi8(p, zero), high = _mm_unpackhi_epi8(p, zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(c0 + r), low);
      _mm_storeh_pd(reinterpret_cast<double*>(c1 + r), _mm_castsi128_pd(low));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(c2 + r), high);
      _mm_storeh_pd(reinterpret_cast<double*>(c3 + r), _mm_castsi128_pd(high));
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (q.first[k] > q.last[k]) continue;
    const int32_t t = q.t0 + k;
    uint64_t* col = column[t];
    EndRows(q, k, [&](int32_t r) { col[r] = Widen(rows[r][t - 2 * r]); });
  }
}

void DrainQuad(const Quad& q, uint64_t* const* column, Image* image) {
  uint32_t* const* rows = image->rowTable;
  if (q.sharedFirst <= q.sharedLast) {
    const uint64_t *c0 = column[q.t0], *c1 = column[q.t0 + 1], *c2 = column[q.t0 + 2], *c3 = column[q.t0 + 3];
    for (int32_t r = q.sharedFirst; r <= q.sharedLast; ++r) {
      const __m128d low = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(c0 + r)),
                                       reinterpret_cast<const double*>(c1 + r));
      const __m128d high = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(c2 + r)),
                                        reinterpret_cast<const double*>(c3 + r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r] + q.t0 - 2 * r),
                       _mm_packus_epi16(_mm_castpd_si128(low), _mm_castpd_si128(high)));
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (q.first[k] > q.last[k]) continue;
    const int32_t t = q.t0 + k;
    const uint64_t* col = column[t];
    EndRows(q, k, [&](int32_t r) { rows[r][t - 2 * r] = Narrow(col[r]); });
  }
}

bool BlurByDiagonals(Image* image, int passes, BlendLevel level) {
  const int32_t width = image->stride, rows = image->rows;
  const int32_t diagonals = width + 2 * (rows - 1);
  // Diagonal t is filled up to three steps before the first pass needs it
  // (step t - 3), and the last pass reads it until step t + 4 passes - 1:
  // its ring column is filled again 4 passes + 12 diagonals on, after that.
  const int32_t ringColumns = std::min(diagonals, 4 * passes + 12);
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

  uint64_t* const sums = start + static_cast<size_t>(ringColumns) * columnCells + kSpare;
  const BlurDiagonals d{column, width, rows, {sums, sums + columnCells}};
  const auto step = level == BlendLevel::Avx2 ? Avx2BlurStep : Sse2BlurStep;
  const int32_t tFirst = 3, tLast = (width - 2) + 2 * (rows - 2);
  // Diagonals come in four at a time before the first pass needs them, and
  // go back into the rows four at a time once the last pass is done with
  // them; the pixels a diagonal writes back are read by no diagonal still to
  // be filled.
  int32_t filled = 0, drained = 0;
  for (int32_t s = tFirst; s <= tLast + 4 * (passes - 1); ++s) {
    for (; filled <= s + 3 && filled < diagonals; filled += 4)
      FillQuad(image, QuadOf(filled, diagonals, AnyFirst, AnyLast, width, rows), column);
    step(d, s, passes);
    for (; drained + 3 <= s - 4 * (passes - 1); drained += 4)
      DrainQuad(QuadOf(drained, diagonals, InnerFirst, InnerLast, width, rows), column, image);
  }
  for (; drained < diagonals; drained += 4)
    DrainQuad(QuadOf(drained, diagonals, InnerFirst, InnerLast, width, rows), column, image);
  return true;
}

}  // namespace

void BlurImagePasses(Image* image, int passes, BlendLevel level) {
  if (!image || !image->rowTable || image->rows < 3 || image->stride < 3 || passes <= 0) return;
  if (level != BlendLevel::Scalar && BlurByDiagonals(image, passes, level)) return;
  for (int i = 0; i < passes; ++i) BlurInnerPixels(image);
}

}  // namespace orv
