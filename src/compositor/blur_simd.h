// The blur's passes over the diagonal layout (blur_diagonals.h), written once
// over a register layout L: a register holds L::kRows pixels of one diagonal,
// at rows that are a multiple of that count (the columns are aligned so), as
// 16-bit lane sums. WideCells below is the layout of widened pixels over a
// vector traits type; the AVX-512 file has its own of plain pixels. The ninth
// of a sum of nine bytes (at most 2295) is its product with 7282 shifted right
// by 16, exactly.
//
// Pass p on diagonal t adds three sums of three pixels:
//   above: columns t - 3, t - 2, t - 1 one row up (their new values)
//   level: columns t - 1, t, t + 1 at the pixel's own row
//   below: columns t + 1, t + 2, t + 3 one row down (their old values)
// In the same step pass p + 1 runs on diagonal t - 4, whose "below" columns
// are t - 3, t - 2, t - 1 holding exactly the values pass p reads as "above"
// (pass p wrote them; pass p + 1 has not reached them). Pass p therefore
// keeps its above sum, per row, in a buffer that pass p + 1 reads as its
// below sum: each three-column sum is added once, not twice. The first pass
// of a step sums its own below columns first.
//
// The above sum is taken at the register's own rows and moved down by one
// pixel from the register before (every column load stays whole and
// aligned); the below sum is read from the buffer one row further on.
// Registers that hold pixels outside the diagonal's inner ones keep those as
// they were: the first register and the one or two at the end run outside
// the loop, which has no branch but its own and takes two registers a turn.
// Step runs one step of the sweep; TwoSteps runs two, each pass on two
// neighbouring diagonals in one loop (fewer loads, fewer loop starts).
//
// A layout L gives: V, Cell (a column's element), Sums (a column of sums),
// kRows; Load/Store of a register of cells; LoadSums/StoreSums at a row;
// Add, Ninth, JoinUp (the register moved down one row, the row before it from
// prev); Keep (rows k of the register with from <= k < to take the value,
// the others stay as they were).
//
// Included by one .cpp per instruction set, inside an unnamed namespace after
// that file's traits.

// Widened pixels over vector traits T: T::kPixels / 2 pixels a register, four
// 16-bit lanes each; the sums alike.
template <class T>
struct WideCells {
  using V = typename T::V;
  using Cell = uint64_t;
  using Sums = uint64_t*;
  static constexpr int kRows = T::kPixels / 2;
  static_assert(kRows <= 4);

  static V Load(const uint64_t* p) { return T::Load(reinterpret_cast<const uint32_t*>(p)); }
  static void Store(uint64_t* p, V v) { T::Store(reinterpret_cast<uint32_t*>(p), v); }
  static V LoadSums(const uint64_t* s, int32_t r) { return Load(s + r); }
  static void StoreSums(uint64_t* s, int32_t r, V v) { Store(s + r, v); }
  static V Add(V a, V b) { return T::Add16(a, b); }
  static V Ninth(V sum) { return T::MulHiU16(sum, T::Set16(7282)); }
  static V JoinUp(V prev, V cur) { return T::JoinUp64(prev, cur); }

  // Set words in the pixels k < n of a register (0 <= n <= kRows).
  static V Below(int32_t n) {
    static constexpr uint64_t kOnes[8] = {~0ull, ~0ull, ~0ull, ~0ull, 0, 0, 0, 0};
    return Load(kOnes + 4 - n);
  }
  static V Keep(V value, V old, int32_t from, int32_t to) {
    const V keep = T::AndNot(Below(from), Below(to));
    return T::Or(T::And(keep, value), T::AndNot(keep, old));
  }
};

template <class L>
struct SimdBlur {
  using V = typename L::V;
  using Cell = typename L::Cell;
  using Sums = typename L::Sums;
  static constexpr int kLanes = L::kRows;

  // Inner rows lo..hi of a diagonal; lo > hi when it has none.
  struct Rows {
    int32_t lo, hi;
    bool Empty() const { return lo > hi; }
  };

  static Rows Inner(const DiagonalColumns<Cell, Sums>& d, int32_t t) {
    const int32_t w = d.width, rows = d.rows;
    // The first inner pixel is (1, 1), the last (rows - 2, w - 2).
    if (t < 3 || t > (w - 2) + 2 * (rows - 2)) return {1, 0};
    // 1 <= r <= rows - 2 and 1 <= t - 2r <= w - 2.
    const int32_t over = t - (w - 2);
    return {over > 2 ? (over + 1) / 2 : 1, std::min(rows - 2, (t - 1) / 2)};
  }

  // sums[r] = column[u][r] + column[u + 1][r] + column[u + 2][r], for the
  // registers holding rows lo..hi.
  static void SumThree(Cell* const* column, int32_t u, int32_t lo, int32_t hi, Sums sums) {
    const Cell *x = column[u], *y = column[u + 1], *z = column[u + 2];
    for (int32_t r = lo & ~(kLanes - 1); r <= hi; r += kLanes)
      L::StoreSums(sums, r, L::Add(L::Add(L::Load(x + r), L::Load(y + r)), L::Load(z + r)));
  }

  struct Diagonal {
    const Cell *a3, *a2, *a1, *b1;  // columns t - 3, t - 2, t - 1, t + 1
    Cell* c0;                       // column t
    Sums below;                     // this pass's below sums, by row
    Sums above;                     // its above sums, for the next pass
  };

  // The new value of the register at row r, before any pixel is kept; keeps
  // the above sum for the next pass and the register below.
  static V Value(const Diagonal& k, int32_t r, V& abovePrev, V& centre) {
    const V left = L::Load(k.a1 + r);
    centre = L::Load(k.c0 + r);
    const V aboveHere = L::Add(L::Add(L::Load(k.a3 + r), L::Load(k.a2 + r)), left);
    L::StoreSums(k.above, r, aboveHere);
    const V level = L::Add(L::Add(left, centre), L::Load(k.b1 + r));
    const V above = L::JoinUp(abovePrev, aboveHere);
    abovePrev = aboveHere;
    return L::Ninth(L::Add(L::Add(above, level), L::LoadSums(k.below, r + 1)));
  }

  static void Partial(const Diagonal& k, int32_t r, Rows out, V& abovePrev) {
    V centre;
    const V value = Value(k, r, abovePrev, centre);
    const int32_t from = std::clamp(out.lo - r, 0, kLanes), to = std::clamp(out.hi - r + 1, 0, kLanes);
    L::Store(k.c0 + r, L::Keep(value, centre, from, to));
  }

  // Pass over the inner rows out of diagonal t, its above sums taken over
  // the registers holding rows lo..hi (out, and what the next pass needs).
  static void Pass(Cell* const* column, int32_t t, Rows out, int32_t lo, int32_t hi, Sums below, Sums above) {
    const Diagonal k{column[t - 3], column[t - 2], column[t - 1], column[t + 1], column[t], below, above};
    int32_t r = lo & ~(kLanes - 1);
    V abovePrev = L::Add(L::Add(L::Load(k.a3 + r - kLanes), L::Load(k.a2 + r - kLanes)), L::Load(k.a1 + r - kLanes));
    // The first register always goes through the mask: the rows the next
    // pass needs start at most one before the pass's own, so every register
    // after it starts inside them, and no branch guesses whether it is whole.
    Partial(k, r, out, abovePrev);
    r += kLanes;
    V centre;
    for (; r + 2 * kLanes - 1 <= out.hi; r += 2 * kLanes) {
      L::Store(k.c0 + r, Value(k, r, abovePrev, centre));
      L::Store(k.c0 + r + kLanes, Value(k, r + kLanes, abovePrev, centre));
    }
    if (r + kLanes - 1 <= out.hi) {
      L::Store(k.c0 + r, Value(k, r, abovePrev, centre));
      r += kLanes;
    }
    for (; r <= hi; r += kLanes) Partial(k, r, out, abovePrev);
  }

  // A pass on diagonal t (t >= 3) with the rows out; next is the rows of
  // the next pass (on t - 4), which reads this pass's above sums one row
  // down over them.
  static void OnePass(Cell* const* column, int32_t t, Rows out, Rows next, Sums below, Sums above) {
    if (out.Empty()) {
      if (!next.Empty()) SumThree(column, t - 3, next.lo + 1, next.hi + 1, above);
    } else {
      const int32_t lo = next.Empty() ? out.lo : std::min(out.lo, next.lo + 1);
      const int32_t hi = next.Empty() ? out.hi : std::max(out.hi, next.hi + 1);
      Pass(column, t, out, lo, hi, below, above);
    }
  }

  static void Step(const DiagonalColumns<Cell, Sums>& d, int32_t step, int passes) {
    Rows out = Inner(d, step);
    if (!out.Empty()) SumThree(d.column, step + 1, out.lo + 1, out.hi + 1, d.sums[0]);
    for (int p = 0; p < passes; ++p) {
      const int32_t t = step - 4 * p;
      if (t < 3) break;
      const Rows next = p + 1 < passes ? Inner(d, t - 4) : Rows{1, 0};
      OnePass(d.column, t, out, next, d.sums[p & 1], d.sums[(p + 1) & 1]);
      out = next;
    }
  }

  // Two steps at once: pass p on diagonal t, then at once on t + 1, a
  // register of each in turn. Diagonal t + 1's above columns are t - 2,
  // t - 1 and t, the first two read for t already and t just computed, and
  // its centre is t's right neighbour: three loads for the second diagonal
  // instead of five, and one pass's start and end for two. It is the order
  // of one step after the other: pass p on t + 1 needs pass p - 1 done on
  // t + 4 (done: p - 1 ran both its diagonals first) and changes only column
  // t + 1, which pass p - 1 no longer reads. Each diagonal has its own
  // columns of sums: sums[2 q] for t, sums[2 q + 1] for t + 1.
  struct TwoDiagonals {
    const Cell *a3, *a2, *a1, *b2;  // columns t - 3, t - 2, t - 1, t + 2
    Cell *c0, *c1;                  // columns t and t + 1
    Sums below0, below1, above0, above1;
  };

  static int32_t From(Rows out, int32_t r) { return std::clamp(out.lo - r, 0, kLanes); }
  static int32_t To(Rows out, int32_t r) { return std::clamp(out.hi - r + 1, 0, kLanes); }

  // The registers at row r of both diagonals; a masked register keeps the
  // pixels outside out0 (diagonal t) and out1 (t + 1) as they were, and
  // t + 1 reads t's pixels as they are then.
  template <bool kMasked>
  static void TwoAt(const TwoDiagonals& k, int32_t r, V& prev0, V& prev1, Rows out0, Rows out1) {
    const V x1 = L::Load(k.a1 + r), centre0 = L::Load(k.c0 + r), centre1 = L::Load(k.c1 + r);
    const V upper = L::Add(L::Load(k.a2 + r), x1);
    const V above0 = L::Add(L::Load(k.a3 + r), upper);
    L::StoreSums(k.above0, r, above0);
    const V level0 = L::Add(L::Add(x1, centre0), centre1);
    V value0 = L::Ninth(L::Add(L::Add(L::JoinUp(prev0, above0), level0), L::LoadSums(k.below0, r + 1)));
    prev0 = above0;
    if constexpr (kMasked) value0 = L::Keep(value0, centre0, From(out0, r), To(out0, r));
    L::Store(k.c0 + r, value0);
    const V above1 = L::Add(upper, value0);
    L::StoreSums(k.above1, r, above1);
    const V level1 = L::Add(L::Add(value0, centre1), L::Load(k.b2 + r));
    V value1 = L::Ninth(L::Add(L::Add(L::JoinUp(prev1, above1), level1), L::LoadSums(k.below1, r + 1)));
    prev1 = above1;
    if constexpr (kMasked) value1 = L::Keep(value1, centre1, From(out1, r), To(out1, r));
    L::Store(k.c1 + r, value1);
  }

  // Both diagonals have inner rows; their above sums are taken over the
  // registers holding rows lo..hi.
  static void TwoPasses(Cell* const* column, int32_t t, Rows out0, Rows out1, int32_t lo, int32_t hi,
                        const Sums (&below)[2], const Sums (&above)[2]) {
    const TwoDiagonals k{column[t - 3], column[t - 2], column[t - 1], column[t + 2], column[t], column[t + 1],
                         below[0],      below[1],      above[0],      above[1]};
    int32_t r = lo & ~(kLanes - 1);
    const V upper = L::Add(L::Load(k.a2 + r - kLanes), L::Load(k.a1 + r - kLanes));
    V prev0 = L::Add(L::Load(k.a3 + r - kLanes), upper), prev1 = L::Add(upper, L::Load(k.c0 + r - kLanes));
    // Masked registers until both diagonals' first rows are reached (the
    // first always), whole ones while both diagonals go on, masked to the end.
    const int32_t wholeFrom = std::max(out0.lo, out1.lo), wholeTo = std::min(out0.hi, out1.hi);
    do {
      TwoAt<true>(k, r, prev0, prev1, out0, out1);
      r += kLanes;
    } while (r < wholeFrom && r <= hi);
    for (; r + 2 * kLanes - 1 <= wholeTo; r += 2 * kLanes) {
      TwoAt<false>(k, r, prev0, prev1, out0, out1);
      TwoAt<false>(k, r + kLanes, prev0, prev1, out0, out1);
    }
    if (r + kLanes - 1 <= wholeTo) {
      TwoAt<false>(k, r, prev0, prev1, out0, out1);
      r += kLanes;
    }
    for (; r <= hi; r += kLanes) TwoAt<true>(k, r, prev0, prev1, out0, out1);
  }

  // Steps step and step + 1 (a step past the sweep's last has nothing to do).
  static void TwoSteps(const DiagonalColumns<Cell, Sums>& d, int32_t step, int passes) {
    Rows out[2] = {Inner(d, step), Inner(d, step + 1)};
    for (int j = 0; j < 2; ++j)
      if (!out[j].Empty()) SumThree(d.column, step + j + 1, out[j].lo + 1, out[j].hi + 1, d.sums[j]);
    for (int p = 0; p < passes; ++p) {
      const int32_t t = step - 4 * p;
      if (t + 1 < 3) break;
      const Sums below[2] = {d.sums[2 * (p & 1)], d.sums[2 * (p & 1) + 1]};
      const Sums above[2] = {d.sums[2 * ((p + 1) & 1)], d.sums[2 * ((p + 1) & 1) + 1]};
      Rows next[2] = {{1, 0}, {1, 0}};
      if (p + 1 < passes) next[0] = Inner(d, t - 4), next[1] = Inner(d, t - 3);
      if (t < 3 || out[0].Empty() || out[1].Empty()) {
        if (t >= 3) OnePass(d.column, t, out[0], next[0], below[0], above[0]);
        OnePass(d.column, t + 1, out[1], next[1], below[1], above[1]);
      } else {
        int32_t lo = std::min(out[0].lo, out[1].lo), hi = std::max(out[0].hi, out[1].hi);
        for (const Rows& n : next)
          if (!n.Empty()) lo = std::min(lo, n.lo + 1), hi = std::max(hi, n.hi + 1);
        TwoPasses(d.column, t, out[0], out[1], lo, hi, below, above);
      }
      out[0] = next[0], out[1] = next[1];
    }
  }
};
