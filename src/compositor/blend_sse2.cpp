// SSE2 pixel arithmetic of the kernels (four pixels per step).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compositor/blend_combine.h"
#include "compositor/blend_rows.h"
#include "compositor/blur_diagonals.h"

namespace orv {
namespace {

// Stateless wrappers over SSE2 intrinsics, handed to SimdBlend and WideCells as a template
// argument. The kernel headers are included after this struct and inside the unnamed namespace, so
// what they define stays local to this translation unit.
struct Sse2 {
  using V = __m128i;
  static constexpr int kPixels = 4;
  // The unaligned form, so p needs no 16-byte alignment, but all four pixels must be readable.
  static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // table[bytes[k]] in lane k.
  static V LookupBytes(const uint8_t* bytes, const uint32_t* table) {
    // SSE2 has no gather instruction, so this does four scalar lookups; setr puts its first
    // argument in the lowest lane.
    return _mm_setr_epi32(static_cast<int>(table[bytes[0]]), static_cast<int>(table[bytes[1]]),
                          static_cast<int>(table[bytes[2]]), static_cast<int>(table[bytes[3]]));
  }
  static V Zero() { return _mm_setzero_si128(); }
  static V Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static V Set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static V Set64x16(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
    return _mm_setr_epi16(short(b), short(g), short(r), short(a), short(b), short(g), short(r), short(a));
  }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  // The complement applies to a: the result is (~a) & b, so the operands can't be swapped.
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  // Compares as signed: a lane of 0x80000000 or more counts as negative.
  static V CmpGt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  template <int N> static V Srli32(V a) { return _mm_srli_epi32(a, N); }
  template <int N> static V Slli32(V a) { return _mm_slli_epi32(a, N); }
  template <int N> static V Srli16(V a) { return _mm_srli_epi16(a, N); }
  // Lanes 0 1 2 3 become 1 0 3 2.
  static V SwapPairs(V a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  // Keeps the upper half of each unsigned product: 0xFF00 * 0x0100 gives 0x00FF.
  static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  // Saturates per byte instead of wrapping: 200 + 100 gives 255.
  static V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
  // Stops at zero: 100 - 200 gives 0.
  static V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
  // Reads the lanes as signed: 300 packs to 255, but 0x8000 and above pack to 0.
  static V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
  // Selector 0xFF picks lane 3 of each half, so b g r a becomes a a a a for both pixels.
  static V BroadcastAlpha16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
  // The odd 16-bit lane of every 32-bit lane in both.
  static V OddToBoth16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5); }
  // The mask holds the top bit of each of the 16 bytes, so m should be a compare result with whole
  // lanes set or clear.
  static bool AllSet(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  // prev's last 64 bits, then cur's first; cur's last 64 bits, then next's first.
  static V JoinUp64(V prev, V cur) {
    // Selector 1 takes prev's high half and cur's low half; the casts only relabel the bits.
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(prev), _mm_castsi128_pd(cur), 1));
  }
  static V JoinDown64(V cur, V next) { return JoinUp64(cur, next); }
};

#include "compositor/blend_bilinear_simd.h"
#include "compositor/blend_simd.h"
#include "compositor/blur_simd.h"

}  // namespace

void Sse2Combine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
  SimdBlend<Sse2>::Combine(args, dst, src, n);
}

// Returns a function for these args, where Sse2Combine runs the blend at once.
CombineFn Sse2CombineFor(const CombineArgs& args) { return SimdBlend<Sse2>::For(args); }

void Sse2BilinearRow(uint32_t* const* rows, int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t* out, int n) {
  BilinearRowSimd(rows, u, v, du, dv, out, n);
}

void Sse2AcrossRow(const uint32_t* sourceRow, const AcrossColumns& columns, uint32_t* out, int n) {
  AcrossRowSimd(sourceRow, columns, out, n);
}

void Sse2DownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n) {
  SimdBlend<Sse2>::DownRow(top, bottom, fy, out, n);
}

// The blur works on WideCells<Sse2> rather than on Sse2 directly.
void Sse2BlurStep(const BlurDiagonals& d, int32_t step, int passes) {
  SimdBlur<WideCells<Sse2>>::Step(d, step, passes);
}

}  // namespace orv
