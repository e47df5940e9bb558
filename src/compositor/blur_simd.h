// The blur's passes over the diagonal layout (blur_diagonals.h), written once
// over a vector traits type T: each register holds T::kPixels / 2 pixels of
// one diagonal, four 16-bit lanes each, at rows that are a multiple of that
// count (the columns are aligned so). The ninth of a sum of nine bytes (at
// most 2295) is its product with 7282 shifted right by 16, exactly.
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
// they were: there are at most one at either end, and they run outside the
// loop, which has no branch but its own.
//
// Included by one .cpp per instruction set, inside an unnamed namespace after
// that file's traits.

template <class T>
struct SimdBlur {
  using V = typename T::V;
  static constexpr int kLanes = T::kPixels / 2;
  static_assert(kLanes <= 4);

  static V At(const uint64_t* p) { return T::Load(reinterpret_cast<const uint32_t*>(p)); }
  static void Put(uint64_t* p, V v) { T::Store(reinterpret_cast<uint32_t*>(p), v); }

  // Set words in the pixels k < n of a register (0 <= n <= kLanes).
  static V Below(int32_t n) {
    static constexpr uint64_t kOnes[8] = {~0ull, ~0ull, ~0ull, ~0ull, 0, 0, 0, 0};
    return At(kOnes + 4 - n);
  }

  // Inner rows lo..hi of a diagonal; lo > hi when it has none.
  struct Rows {
    int32_t lo, hi;
    bool Empty() const { return lo > hi; }
  };

  static Rows Inner(const BlurDiagonals& d, int32_t t) {
    const int32_t w = d.width, rows = d.rows;
    // The first inner pixel is (1, 1), the last (rows - 2, w - 2).
    if (t < 3 || t > (w - 2) + 2 * (rows - 2)) return {1, 0};
    // 1 <= r <= rows - 2 and 1 <= t - 2r <= w - 2.
    const int32_t over = t - (w - 2);
    return {over > 2 ? (over + 1) / 2 : 1, std::min(rows - 2, (t - 1) / 2)};
  }

  // sums[r] = column[u][r] + column[u + 1][r] + column[u + 2][r], for the
  // registers holding rows lo..hi.
  static void SumThree(uint64_t* const* column, int32_t u, int32_t lo, int32_t hi, uint64_t* sums) {
    const uint64_t *x = column[u], *y = column[u + 1], *z = column[u + 2];
    for (int32_t r = lo & ~(kLanes - 1); r <= hi; r += kLanes) Put(sums + r, T::Add16(T::Add16(At(x + r), At(y + r)), At(z + r)));
  }

  struct Diagonal {
    const uint64_t *a3, *a2, *a1, *b1;  // columns t - 3, t - 2, t - 1, t + 1
    uint64_t* c0;                       // column t
    const uint64_t* below;              // this pass's below sums, by row
    uint64_t* above;                    // its above sums, for the next pass
  };

  // The new value of the register at row r, before any pixel is kept; keeps
  // the above sum for the next pass and the register below.
  static V Value(const Diagonal& k, int32_t r, V& abovePrev, V ninth, V& centre) {
    const V left = At(k.a1 + r);
    centre = At(k.c0 + r);
    const V aboveHere = T::Add16(T::Add16(At(k.a3 + r), At(k.a2 + r)), left);
    Put(k.above + r, aboveHere);
    const V level = T::Add16(T::Add16(left, centre), At(k.b1 + r));
    const V above = T::JoinUp64(abovePrev, aboveHere);
    abovePrev = aboveHere;
    return T::MulHiU16(T::Add16(T::Add16(above, level), At(k.below + r + 1)), ninth);
  }

  static void Partial(const Diagonal& k, int32_t r, Rows out, V& abovePrev, V ninth) {
    V centre;
    const V value = Value(k, r, abovePrev, ninth, centre);
    const V keep = T::AndNot(Below(std::clamp(out.lo - r, 0, kLanes)), Below(std::clamp(out.hi - r + 1, 0, kLanes)));
    Put(k.c0 + r, T::Or(T::And(keep, value), T::AndNot(keep, centre)));
  }

  // Pass over the inner rows out of diagonal t, its above sums taken over
  // the registers holding rows lo..hi (out, and what the next pass needs).
  static void Pass(uint64_t* const* column, int32_t t, Rows out, int32_t lo, int32_t hi, const uint64_t* below,
                   uint64_t* above) {
    const V ninth = T::Set16(7282);
    const Diagonal k{column[t - 3], column[t - 2], column[t - 1], column[t + 1], column[t], below, above};
    int32_t r = lo & ~(kLanes - 1);
    V abovePrev = T::Add16(T::Add16(At(k.a3 + r - kLanes), At(k.a2 + r - kLanes)), At(k.a1 + r - kLanes));
    for (; r <= hi && r < out.lo; r += kLanes) Partial(k, r, out, abovePrev, ninth);
    for (; r + kLanes - 1 <= out.hi; r += kLanes) {
      V centre;
      Put(k.c0 + r, Value(k, r, abovePrev, ninth, centre));
    }
    for (; r <= hi; r += kLanes) Partial(k, r, out, abovePrev, ninth);
  }

  static void Step(const BlurDiagonals& d, int32_t step, int passes) {
    Rows out = Inner(d, step);
    if (!out.Empty()) SumThree(d.column, step + 1, out.lo + 1, out.hi + 1, d.sums[0]);
    for (int p = 0; p < passes; ++p) {
      const int32_t t = step - 4 * p;
      if (t < 3) break;
      uint64_t* const below = d.sums[p & 1];
      uint64_t* const above = d.sums[(p + 1) & 1];
      // The next pass reads this pass's above sums one row down, over its own rows.
      const Rows next = p + 1 < passes ? Inner(d, t - 4) : Rows{1, 0};
      if (out.Empty()) {
        if (!next.Empty()) SumThree(d.column, t - 3, next.lo + 1, next.hi + 1, above);
      } else {
        const int32_t lo = next.Empty() ? out.lo : std::min(out.lo, next.lo + 1);
        const int32_t hi = next.Empty() ? out.hi : std::max(out.hi, next.hi + 1);
        Pass(d.column, t, out, lo, hi, below, above);
      }
      out = next;
    }
  }
};
