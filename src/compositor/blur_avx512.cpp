// AVX-512 form of the blur's sweep: sixteen pixels of a diagonal a register,
// chosen at run time only on processors that have AVX-512 (foundation,
// byte-and-word, vector length). The columns hold plain pixels: with widened
// ones this sweep moves more bytes between the caches than it computes, with
// plain ones it computes as fast as it reads.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "compositor/avx512_target.h"
#include "compositor/blur_diagonals.h"

ORV_AVX512_BEGIN

namespace orv {
namespace {

// Sixteen pixels in two registers of 16-bit lanes: the even bytes (blue, red)
// of pixel k in the 32-bit lane k of one, the odd bytes (green, alpha) in the
// other. Two masks or shifts split a load, a shift and an or join a store;
// the sums are kept split, one column per half.
struct PackedCells {
  struct V {
    __m512i even, odd;
  };
  using Cell = uint32_t;
  using Sums = PackedSums;
  static constexpr int kRows = 16;

  static __m512i Ld(const uint32_t* p) { return _mm512_loadu_si512(p); }

  static V Load(const uint32_t* p) {
    const __m512i x = Ld(p);
    return {_mm512_and_si512(x, _mm512_set1_epi32(0x00FF00FF)), _mm512_srli_epi16(x, 8)};
  }
  static void Store(uint32_t* p, V v) { _mm512_storeu_si512(p, _mm512_or_si512(v.even, _mm512_slli_epi16(v.odd, 8))); }
  static V LoadSums(PackedSums s, int32_t r) { return {Ld(s.even + r), Ld(s.odd + r)}; }
  static void StoreSums(PackedSums s, int32_t r, V v) {
    _mm512_storeu_si512(s.even + r, v.even);
    _mm512_storeu_si512(s.odd + r, v.odd);
  }
  static V Add(V a, V b) { return {_mm512_add_epi16(a.even, b.even), _mm512_add_epi16(a.odd, b.odd)}; }
  static V Ninth(V sum) {
    const __m512i ninth = _mm512_set1_epi16(7282);
    return {_mm512_mulhi_epu16(sum.even, ninth), _mm512_mulhi_epu16(sum.odd, ninth)};
  }
  // prev's last pixel, then cur's first fifteen. (The zero-masking form with
  // every lane kept is the same instruction; GCC 12's header of the plain
  // form reads an uninitialised register in its own code and warns.)
  static __m512i Join(__m512i prev, __m512i cur) { return _mm512_maskz_alignr_epi32(0xFFFF, cur, prev, 15); }
  static V JoinUp(V prev, V cur) { return {Join(prev.even, cur.even), Join(prev.odd, cur.odd)}; }
  static V Keep(V value, V old, int32_t from, int32_t to) {
    const __mmask16 keep = static_cast<__mmask16>((1u << to) - (1u << from));
    return {_mm512_mask_mov_epi32(old.even, keep, value.even), _mm512_mask_mov_epi32(old.odd, keep, value.odd)};
  }
};

#include "compositor/blur_simd.h"

}  // namespace

void Avx512BlurSteps(const PackedDiagonals& d, int32_t step, int passes) {
  SimdBlur<PackedCells>::TwoSteps(d, step, passes);
}

}  // namespace orv

ORV_AVX512_END
