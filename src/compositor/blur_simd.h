// The blur's passes over the diagonal layout (blur_diagonals.h), written once
// over a vector traits type T: each register holds T::kPixels / 2 pixels of
// one diagonal, four 16-bit lanes each, at rows that are a multiple of that
// count (the columns are aligned so). The ninth of a sum of nine bytes (at
// most 2295) is its product with 7282 shifted right by 16, exactly.
//
// The three neighbours above lie one row up and the three below one row down:
// their sums are taken at the register's own rows and moved by one pixel
// between neighbouring registers, so that every load is whole and aligned.
//
// Included by one .cpp per instruction set, inside an unnamed namespace after
// that file's traits.

template <class T>
struct SimdBlur {
  using V = typename T::V;
  static constexpr int kLanes = T::kPixels / 2;
  static_assert(kLanes <= 4);

  static V At(const uint64_t* p) { return T::Load(reinterpret_cast<const uint32_t*>(p)); }

  // Set words in the pixels k < n of a register (0 <= n <= kLanes).
  static V Below(int32_t n) {
    static constexpr uint64_t kOnes[8] = {~0ull, ~0ull, ~0ull, ~0ull, 0, 0, 0, 0};
    return At(kOnes + 4 - n);
  }

  static void Diagonal(uint64_t* const* column, int32_t t, int32_t lo, int32_t hi) {
    const V ninth = T::Set16(7282);
    const uint64_t *a3 = column[t - 3], *a2 = column[t - 2], *a1 = column[t - 1];
    const uint64_t *b1 = column[t + 1], *b2 = column[t + 2], *b3 = column[t + 3];
    uint64_t* c0 = column[t];
    int32_t r = lo & ~(kLanes - 1);
    V abovePrev = T::Add16(T::Add16(At(a3 + r - kLanes), At(a2 + r - kLanes)), At(a1 + r - kLanes));
    V right = At(b1 + r);
    V belowHere = T::Add16(T::Add16(right, At(b2 + r)), At(b3 + r));
    for (; r <= hi; r += kLanes) {
      const V left = At(a1 + r), centre = At(c0 + r);
      const V aboveHere = T::Add16(T::Add16(At(a3 + r), At(a2 + r)), left);
      const V rightNext = At(b1 + r + kLanes);
      const V belowNext = T::Add16(T::Add16(rightNext, At(b2 + r + kLanes)), At(b3 + r + kLanes));
      const V level = T::Add16(T::Add16(left, centre), right);
      const V above = T::JoinUp64(abovePrev, aboveHere);
      const V below = T::JoinDown64(belowHere, belowNext);
      V value = T::MulHiU16(T::Add16(T::Add16(above, level), below), ninth);
      if (r < lo || r + kLanes - 1 > hi) {
        // Pixels of the register outside the diagonal's inner ones keep their values.
        const V keep = T::AndNot(Below(std::max(0, lo - r)), Below(std::min(kLanes, hi - r + 1)));
        value = T::Or(T::And(keep, value), T::AndNot(keep, centre));
      }
      T::Store(reinterpret_cast<uint32_t*>(c0 + r), value);
      abovePrev = aboveHere;
      belowHere = belowNext;
      right = rightNext;
    }
  }

  static void Step(const BlurDiagonals& d, int32_t step, int passes) {
    const int32_t w = d.width, rows = d.rows;
    const int32_t tFirst = 3, tLast = (w - 2) + 2 * (rows - 2);  // (1, 1) and (rows - 2, w - 2)
    for (int p = 0; p < passes; ++p) {
      const int32_t t = step - 4 * p;
      if (t < tFirst) break;
      if (t > tLast) continue;
      // Inner pixels of the diagonal: 1 <= r <= rows - 2 and 1 <= t - 2r <= w - 2.
      const int32_t over = t - (w - 2);
      const int32_t lo = over > 2 ? (over + 1) / 2 : 1;
      const int32_t hi = std::min(rows - 2, (t - 1) / 2);
      if (lo <= hi) Diagonal(d.column, t, lo, hi);
    }
  }
};
