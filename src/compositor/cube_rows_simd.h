// The rows of the cube renderer (cube_rows.h) over a traits type D of double
// registers (D::kLanes pixels) and their 32-bit integer lanes (D::I). Every
// value is computed by the same IEEE operations as CubePixel, in its order;
// std::clamp is reproduced by selects, so NaN and the ends behave alike.
//
// Included by one .cpp per instruction set, inside an unnamed namespace after
// that file's traits.

template <class D>
struct SimdCubeRow {
  using V = typename D::V;
  using I = typename D::I;
  static constexpr int kLanes = D::kLanes;

  // std::clamp(v, lo, hi): v < lo ? lo : hi < v ? hi : v.
  static V Clamp(V v, V lo, V hi) {
    const V low = D::Select(D::Less(v, lo), lo, v);
    return D::Select(D::Less(hi, low), hi, low);
  }

  static V PlaneAt(const CubePlane& p, V px, double py) {
    // at0 + ddx * (x - x0) + ddy * (y - y0), left to right.
    const V across = D::Mul(D::Set(p.ddx), D::Sub(px, D::Set(p.x0)));
    return D::Add(D::Add(D::Set(p.at0), across), D::Set(p.ddy * (py - p.y0)));
  }

  static void Row(const CubeRowArgs& a) {
    const double size = a.size;
    const V zero = D::Set(0.0), one = D::Set(1.0), half = D::Set(0.5), last = D::Set(size - 1);
    const V sizeV = D::Set(size), top = D::Set(255.0), limit = D::Set(1073741824.0);
    int32_t x = a.first;
    for (; x + kLanes - 1 <= a.last; x += kLanes) {
      const V px = D::Centres(x);
      const V w = D::Div(one, PlaneAt(a.q, px, a.py));
      const V u = D::Mul(PlaneAt(a.uq, px, a.py), w), v = D::Mul(PlaneAt(a.vq, px, a.py), w);
      const V tx = D::Sub(D::Mul(u, sizeV), half), ty = D::Sub(D::Mul(v, sizeV), half);
      // Texel positions far outside the face (never met inside it) take the
      // reference one pixel at a time.
      if (!D::AllLess(D::Abs(tx), limit) || !D::AllLess(D::Abs(ty), limit)) {
        for (int k = 0; k < kLanes; ++k) a.row[x + k] = CubePixel(a, x + k);
        continue;
      }
      const V fx0 = D::Floor(tx), fy0 = D::Floor(ty);
      const V fx = Clamp(D::Sub(tx, fx0), zero, one), fy = Clamp(D::Sub(ty, fy0), zero, one);
      const V x0 = Clamp(fx0, zero, last), x1 = Clamp(D::Add(fx0, one), zero, last);
      const V y0 = D::Mul(Clamp(fy0, zero, last), sizeV), y1 = D::Mul(Clamp(D::Add(fy0, one), zero, last), sizeV);
      // Texel indices, exact in doubles (below 2^26).
      const I i00 = D::ToInt(D::Add(y0, x0)), i10 = D::ToInt(D::Add(y0, x1));
      const I i01 = D::ToInt(D::Add(y1, x0)), i11 = D::ToInt(D::Add(y1, x1));
      const I c00 = D::Gather(a.texels, i00), c10 = D::Gather(a.texels, i10);
      const I c01 = D::Gather(a.texels, i01), c11 = D::Gather(a.texels, i11);
      const V gx = D::Sub(one, fx), gy = D::Sub(one, fy);
      I out = D::IntSet(static_cast<int32_t>(0xFF000000u));
      for (int shift = 0; shift < 24; shift += 8) {
        const V t = D::Add(D::Mul(gx, D::Channel(c00, shift)), D::Mul(fx, D::Channel(c10, shift)));
        const V b = D::Add(D::Mul(gx, D::Channel(c01, shift)), D::Mul(fx, D::Channel(c11, shift)));
        const V value = D::Add(D::Mul(gy, t), D::Mul(fy, b));
        out = D::IntOr(out, D::IntShiftLeft(D::ToInt(Clamp(D::Add(value, half), zero, top)), shift));
      }
      D::Store(a.row + x, out);
    }
    for (; x <= a.last; ++x) a.row[x] = CubePixel(a, x);
  }
};
