// AVX2 pixel arithmetic of the kernels (eight pixels per step); chosen at run
// time only on processors that have AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compositor/avx2_target.h"
#include "compositor/blend_combine.h"
#include "compositor/blend_rows.h"
#include "compositor/blur_diagonals.h"

// The kernel templates included below sit in the unnamed namespace, so this file gets its own
// copies of them. With external linkage the linker could merge a copy built for AVX2 with one of
// the same name built for SSE2, and processors without AVX2 would then run it.
ORV_AVX2_BEGIN

namespace orv {
namespace {

// The register type and operations that the templates take as their parameter. Loads and stores
// are unaligned but touch eight whole pixels, so shorter remainders must be handled elsewhere. The
// unpacks and the pack work inside each 128-bit half: unpacking low and high and packing the two
// again restores the pixel order.
struct Avx2 {
  using V = __m256i;
  static constexpr int kPixels = 8;
  static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // table[bytes[k]] in lane k (eight loads beat a gather here).
  static V LookupBytes(const uint8_t* bytes, const uint32_t* table) {
    auto at = [&](int k) { return static_cast<int>(table[bytes[k]]); };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
  }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static V Set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static V Set64x16(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
    // Blue lands in the lowest lane, the order in which unpacked pixels lie. The operands are
    // widened first because a uint16_t promotes to int, which cannot be shifted by 32 or 48.
    return _mm256_set1_epi64x(static_cast<long long>(uint64_t{b} | uint64_t{g} << 16 | uint64_t{r} << 32 |
                                                     uint64_t{a} << 48));
  }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  // The comparison is signed, here and in CmpGt16: a lane of 0x80000000 counts as below zero.
  static V CmpGt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V CmpGt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  template <int N> static V Srli32(V a) { return _mm256_srli_epi32(a, N); }
  template <int N> static V Slli32(V a) { return _mm256_slli_epi32(a, N); }
  template <int N> static V Srli16(V a) { return _mm256_srli_epi16(a, N); }
  static V SwapPairs(V a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
  // Lanes are read as signed and clamped: 300 becomes 255, and 0xFFFF, read as -1, becomes 0.
  static V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static V BroadcastAlpha16(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
  // The odd 16-bit lane of every 32-bit lane in both.
  static V OddToBoth16(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xF5), 0xF5); }
  // Tests the top bit of each of the 32 bytes, so it suits masks made by the comparisons, whose
  // lanes are all ones or all zeros.
  static bool AllSet(V m) { return _mm256_movemask_epi8(m) == -1; }
  // The four 64-bit words prev[3], cur[0..2]; and cur[1..3], next[0].
  static V JoinUp64(V prev, V cur) { return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 8); }
  static V JoinDown64(V cur, V next) {
    // alignr shifts within each half only, so the permute first builds (cur[2], cur[3], next[0],
    // next[1]). The halves then yield cur[1], cur[2] and cur[3], next[0].
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(cur, next, 0x21), cur, 8);
  }
};

#include "compositor/blend_bilinear_simd.h"
#include "compositor/blend_simd.h"
#include "compositor/blur_simd.h"

}  // namespace

void Avx2Combine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
  SimdBlend<Avx2>::Combine(args, dst, src, n);
}

CombineFn Avx2CombineFor(const CombineArgs& args) { return SimdBlend<Avx2>::For(args); }

void Avx2BilinearRow(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n) {
  BilinearRowSimd(rows, u, v, du, dv, out, n);
}

void Avx2AcrossRow(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n) {
  AcrossRowSimd(sourceRow, columns, out, n);
}

void Avx2DownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n) {
  SimdBlend<Avx2>::DownRow(top, bottom, fy, out, n);
}

void Avx2BlurStep(const BlurDiagonals& d, int32_t step, int passes) {
  SimdBlur<WideCells<Avx2>>::Step(d, step, passes);
}

}  // namespace orv

ORV_AVX2_END
