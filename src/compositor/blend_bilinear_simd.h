// Bilinear samples of a row in SSE2 (also compiled into the AVX2 file, where
// the same instructions get the three-operand forms), two pixels per step:
// each texel's channels in 16-bit lanes, weighed and floored exactly as
// SampleBilinearAt does (every product below 2^16, shifted logically).
//
// Included by one .cpp per instruction set, inside an unnamed namespace.

inline __m128i TexelPairs(const uint32_t* a, const uint32_t* b) {
  const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(b)));
}

inline void BilinearRowSimd(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out,
                            int n) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(255);
  uint32_t pu = static_cast<uint32_t>(u), pv = static_cast<uint32_t>(v);
  const uint32_t su = static_cast<uint32_t>(du), sv = static_cast<uint32_t>(dv);
  // The positions of the step's two pixels, (u0, u1, v0, v1), kept in a register
  // for the weights while the addresses are stepped in scalars.
  __m128i uv = _mm_setr_epi32(static_cast<int>(pu), static_cast<int>(pu + su), static_cast<int>(pv),
                              static_cast<int>(pv + sv));
  const __m128i step = _mm_setr_epi32(static_cast<int>(2 * su), static_cast<int>(2 * su), static_cast<int>(2 * sv),
                                      static_cast<int>(2 * sv));
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint32_t u0 = pu, v0 = pv, u1 = pu + su, v1 = pv + sv;
    pu = u1 + su, pv = v1 + sv;
    const int32_t x0 = static_cast<int32_t>(u0) >> 16, y0 = static_cast<int32_t>(v0) >> 16;
    const int32_t x1 = static_cast<int32_t>(u1) >> 16, y1 = static_cast<int32_t>(v1) >> 16;
    // f = (fx0, fx1, fy0, fy1); g = (255 - fx0, fx0, 255 - fx1, fx1, 255 - fy0, fy0, 255 - fy1, fy1).
    const __m128i f = _mm_and_si128(_mm_srli_epi32(uv, 8), low);
    uv = _mm_add_epi32(uv, step);
    const __m128i c = _mm_sub_epi32(low, f);
    const __m128i g = _mm_packs_epi32(_mm_unpacklo_epi32(c, f), _mm_unpackhi_epi32(c, f));
    const __m128i gx = _mm_unpacklo_epi16(g, g), gy = _mm_unpackhi_epi16(g, g);
    const __m128i wx0 = _mm_unpacklo_epi32(gx, gx), wx1 = _mm_unpackhi_epi32(gx, gx);
    const __m128i wTop = _mm_shuffle_epi32(gy, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i wBottom = _mm_shuffle_epi32(gy, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i t = TexelPairs(rows[y0] + x0, rows[y1] + x1);
    const __m128i b = TexelPairs(rows[y0 + 1] + x0, rows[y1 + 1] + x1);
    const __m128i t0 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wx0), 8);
    const __m128i t1 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wx1), 8);
    const __m128i b0 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wx0), 8);
    const __m128i b1 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wx1), 8);
    const __m128i top = _mm_add_epi16(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
    const __m128i bottom = _mm_add_epi16(_mm_unpacklo_epi64(b0, b1), _mm_unpackhi_epi64(b0, b1));
    const __m128i s = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(top, wTop), 8),
                                    _mm_srli_epi16(_mm_mullo_epi16(bottom, wBottom), 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(s, s));
  }
  if (i < n) BilinearRowScalar(rows, static_cast<int32_t>(pu), static_cast<int32_t>(pv), du, dv, out + i, n - i);
}

// One source row filtered across through the column table, four samples per
// step: their left and right texels gathered into two registers, the even
// bytes (blue, red) and the odd ones (green, alpha) each in 16-bit lanes,
// weighed with a high multiply (p * (w << 8) >> 16 is p * w >> 8).
inline void AcrossRowSimd(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n) {
  const __m128i even = _mm_set1_epi32(0x00FF00FF), full = _mm_set1_epi16(static_cast<short>(0xFF00));
  const int32_t* x = columns.x;
  const __m128i* weight = reinterpret_cast<const __m128i*>(columns.weight);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // (left, right) of samples i, i + 1, then of i + 2, i + 3.
    const __m128 a = _mm_castsi128_ps(TexelPairs(sourceRow + x[i], sourceRow + x[i + 1]));
    const __m128 b = _mm_castsi128_ps(TexelPairs(sourceRow + x[i + 2], sourceRow + x[i + 3]));
    const __m128i left = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i right = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i wRight = _mm_load_si128(weight + i / 4), wLeft = _mm_sub_epi16(full, wRight);
    const __m128i e = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(left, even), wLeft),
                                    _mm_mulhi_epu16(_mm_and_si128(right, even), wRight));
    const __m128i o = _mm_add_epi16(_mm_mulhi_epu16(_mm_srli_epi16(left, 8), wLeft),
                                    _mm_mulhi_epu16(_mm_srli_epi16(right, 8), wRight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(e, _mm_slli_epi16(o, 8)));
  }
  for (; i < n; ++i) {
    const uint32_t f = (columns.weight[i] & 0xFFFF) >> 8, p0 = sourceRow[x[i]], p1 = sourceRow[x[i] + 1];
    uint32_t v = 0;
    for (int k = 0; k < 32; k += 8) v |= (((p0 >> k & 255) * (255 - f) >> 8) + ((p1 >> k & 255) * f >> 8)) << k;
    out[i] = v;
  }
}
