#include <emmintrin.h>

#include <algorithm>
#include <memory>
#include <new>

#include "compositor/blur_diagonals.h"
#include "compositor/image.h"
#include "compositor/image_filters.h"

namespace orv {

namespace {

// Spare bytes before and after each column (registers read past its ends);
// row 0 of every column falls on a boundary of as many bytes.
constexpr size_t kSpareBytes = 64;

inline uint64_t Widen(uint32_t p) {
  return (p & 0xFFu) | (uint64_t{p >> 8 & 0xFFu} << 16) | (uint64_t{p >> 16 & 0xFFu} << 32) |
         (uint64_t{p >> 24} << 48);
}

inline uint32_t Narrow(uint64_t w) {
  return static_cast<uint32_t>((w & 0xFF) | (w >> 8 & 0xFF00) | (w >> 16 & 0xFF0000) | (w >> 24 & 0xFF000000));
}

// A pixel as a column holds it: widened (SSE2, AVX2) or as it is (AVX-512).
template <class Cell>
Cell ToCell(uint32_t p) {
  if constexpr (sizeof(Cell) == 8) return Widen(p);
  else return p;
}
template <class Cell>
uint32_t FromCell(Cell c) {
  if constexpr (sizeof(Cell) == 8) return Narrow(c);
  else return c;
}

// The diagonals in use, in a ring of columns, and the table of every
// diagonal's column. Both stay with the thread for the next blur: fresh
// memory costs a page fault every 4 KiB.
template <class Cell>
struct Ring {
  std::unique_ptr<Cell[]> cells;
  std::unique_ptr<Cell*[]> column;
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

// Diagonals t0 .. t0 + G - 1 meet each row in G neighbouring pixels
// (r, t0 - 2r) .. (r, t0 + G - 1 - 2r): they go in and out of the rows G at
// a time on the rows all G diagonals share, one piece of a row for the G
// (four widened pixels, a 16-byte load or store; sixteen plain ones, a whole
// cache line); the few rows at their ends go one pixel at a time.
template <int G>
struct Group {
  int32_t t0;
  int32_t first[G], last[G];  // the rows of each diagonal that move; first > last for none
  int32_t sharedFirst, sharedLast;
};

template <int G>
Group<G> GroupOf(int32_t t0, int32_t diagonals, int32_t (*firstOf)(int32_t, int32_t, int32_t),
                 int32_t (*lastOf)(int32_t, int32_t), int32_t width, int32_t rows) {
  Group<G> q{t0, {}, {}, 0, -1};
  for (int k = 0; k < G; ++k) {
    const int32_t t = t0 + k;
    q.first[k] = t < diagonals ? firstOf(t, width, rows) : 1;
    q.last[k] = t < diagonals ? lastOf(t, rows) : 0;
  }
  // Later diagonals start and end no earlier, so the shared rows run from
  // the last one's first to the first one's last.
  if (t0 + G - 1 < diagonals) {
    q.sharedFirst = q.first[G - 1];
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
template <int G, class Move>
void EndRows(const Group<G>& q, int k, Move move) {
  const bool shared = q.sharedFirst <= q.sharedLast;
  for (int32_t r = q.first[k]; r <= q.last[k]; ++r) {
    if (shared && r == q.sharedFirst) r = q.sharedLast + 1;
    if (r > q.last[k]) break;
    move(r);
  }
}

// The rows all diagonals of a group share, in and out of the columns.
void FillShared(uint32_t* const* rows, const Group<4>& q, uint64_t* const* column) {
  uint64_t *c0 = column[q.t0], *c1 = column[q.t0 + 1], *c2 = column[q.t0 + 2], *c3 = column[q.t0 + 3];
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

void FillShared(uint32_t* const* rows, const Group<16>& q, uint32_t* const* column) {
  uint32_t* c[16];
  for (int k = 0; k < 16; ++k) c[k] = column[q.t0 + k];
  for (int32_t r = q.sharedFirst; r <= q.sharedLast; ++r) {
    const uint32_t* p = rows[r] + q.t0 - 2 * r;
    for (int k = 0; k < 16; ++k) c[k][r] = p[k];
  }
}

void DrainShared(const Group<4>& q, uint64_t* const* column, uint32_t* const* rows) {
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

void DrainShared(const Group<16>& q, uint32_t* const* column, uint32_t* const* rows) {
  const uint32_t* c[16];
  for (int k = 0; k < 16; ++k) c[k] = column[q.t0 + k];
  for (int32_t r = q.sharedFirst; r <= q.sharedLast; ++r) {
    uint32_t* p = rows[r] + q.t0 - 2 * r;
    for (int k = 0; k < 16; ++k) p[k] = c[k][r];
  }
}

template <int G, class Cell>
void FillGroup(const Image* image, const Group<G>& q, Cell* const* column) {
  uint32_t* const* rows = image->rowTable;
  if (q.sharedFirst <= q.sharedLast) FillShared(rows, q, column);
  for (int k = 0; k < G; ++k) {
    if (q.first[k] > q.last[k]) continue;
    const int32_t t = q.t0 + k;
    Cell* col = column[t];
    EndRows(q, k, [&](int32_t r) { col[r] = ToCell<Cell>(rows[r][t - 2 * r]); });
  }
}

template <int G, class Cell>
void DrainGroup(const Group<G>& q, Cell* const* column, Image* image) {
  uint32_t* const* rows = image->rowTable;
  if (q.sharedFirst <= q.sharedLast) DrainShared(q, column, rows);
  for (int k = 0; k < G; ++k) {
    if (q.first[k] > q.last[k]) continue;
    const int32_t t = q.t0 + k;
    const Cell* col = column[t];
    EndRows(q, k, [&](int32_t r) { rows[r][t - 2 * r] = FromCell(col[r]); });
  }
}

// The four columns of sums that each pass of a step hands to the next, from
// the first column after the ring's: widened sums in one column each, the
// sums of plain pixels in two (even and odd bytes).
constexpr int32_t kSumColumns = 4;
void SumsFrom(uint64_t* s, size_t columnCells, uint64_t* (&sums)[kSumColumns]) {
  for (int i = 0; i < kSumColumns; ++i) sums[i] = s + i * columnCells;
}
void SumsFrom(uint32_t* s, size_t columnCells, PackedSums (&sums)[kSumColumns]) {
  for (int i = 0; i < kSumColumns; ++i) sums[i] = {s + 2 * i * columnCells, s + (2 * i + 1) * columnCells};
}

// The sweep with a step function that runs stepsPerCall steps a call.
template <class Cell, class Sums>
bool BlurByDiagonals(Image* image, int passes, void (*step)(const DiagonalColumns<Cell, Sums>&, int32_t, int),
                     int32_t stepsPerCall) {
  const int32_t width = image->stride, rows = image->rows;
  const int32_t diagonals = width + 2 * (rows - 1);
  // Diagonals go in and out of the rows G at a time. After a call for steps
  // s .. last the diagonals up to last + G + 2 may be filled (a group started
  // at last + 3), and those from last - 4 passes - G + 6 on not yet drained
  // (the last pass reaches last - 4 passes + 4; a group goes once it is
  // whole): with the call before, at most 4 passes + 2 G + 1 diagonals are
  // held at once (two steps a call), and a ring column is filled again only
  // after its diagonal went back.
  constexpr int32_t G = sizeof(Cell) == 8 ? 4 : 16;
  const int32_t ringColumns = std::min(diagonals, 4 * passes + 2 * G + 4);
  // Every column has room for all rows and its spare cells on either side.
  constexpr size_t kSpare = kSpareBytes / sizeof(Cell);
  const size_t columnCells = (static_cast<size_t>(rows) + 3 * kSpare - 1) & ~(kSpare - 1);
  // The ring's columns, then those of the sums.
  constexpr int32_t kSumHalves = sizeof(Cell) == 8 ? kSumColumns : 2 * kSumColumns;
  thread_local Ring<Cell> ring;
  const size_t cellCount = columnCells * static_cast<size_t>(ringColumns + kSumHalves) + kSpare;
  if (!Ring<Cell>::Grow(ring.cells, ring.cellCount, cellCount) ||
      !Ring<Cell>::Grow(ring.column, ring.columnCount, static_cast<size_t>(diagonals)))
    return false;
  const size_t misaligned = reinterpret_cast<uintptr_t>(ring.cells.get()) / sizeof(Cell) % kSpare;
  Cell* const start = ring.cells.get() + (kSpare - misaligned) % kSpare;
  Cell** const column = ring.column.get();
  for (int32_t t = 0; t < diagonals; ++t)
    column[t] = start + static_cast<size_t>(t % ringColumns) * columnCells + kSpare;

  Sums sums[kSumColumns];
  SumsFrom(start + static_cast<size_t>(ringColumns) * columnCells + kSpare, columnCells, sums);
  const DiagonalColumns<Cell, Sums> d{column, width, rows, {sums[0], sums[1], sums[2], sums[3]}};
  const int32_t tFirst = 3, tLast = (width - 2) + 2 * (rows - 2);
  // Diagonals come in G at a time before the first pass needs them, and go
  // back into the rows G at a time once the last pass is done with them; the
  // pixels a diagonal writes back are read by no diagonal still to be filled.
  int32_t filled = 0, drained = 0;
  for (int32_t s = tFirst; s <= tLast + 4 * (passes - 1); s += stepsPerCall) {
    const int32_t last = s + stepsPerCall - 1;
    for (; filled <= last + 3 && filled < diagonals; filled += G)
      FillGroup(image, GroupOf<G>(filled, diagonals, AnyFirst, AnyLast, width, rows), column);
    step(d, s, passes);
    for (; drained + G - 1 <= last - 4 * (passes - 1); drained += G)
      DrainGroup(GroupOf<G>(drained, diagonals, InnerFirst, InnerLast, width, rows), column, image);
  }
  for (; drained < diagonals; drained += G)
    DrainGroup(GroupOf<G>(drained, diagonals, InnerFirst, InnerLast, width, rows), column, image);
  return true;
}

bool BlurByDiagonals(Image* image, int passes, BlendLevel level) {
  switch (level) {
    case BlendLevel::Avx512:
      return BlurByDiagonals(image, passes, Avx512BlurSteps, 2);
    case BlendLevel::Avx2:
      return BlurByDiagonals(image, passes, Avx2BlurStep, 1);
    case BlendLevel::Sse2:
      return BlurByDiagonals(image, passes, Sse2BlurStep, 1);
    case BlendLevel::Scalar:
      break;
  }
  return false;
}

}  // namespace

void BlurImagePasses(Image* image, int passes, BlendLevel level) {
  if (!image || !image->rowTable || image->rows < 3 || image->stride < 3 || passes <= 0) return;
  if (BlurByDiagonals(image, passes, level)) return;
  for (int i = 0; i < passes; ++i) BlurInnerPixels(image);
}

}  // namespace orv
