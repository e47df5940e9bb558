// Internal to the kernels: the per-row pixel arithmetic, in a scalar
// reference and SIMD versions that must give the same bytes.
#pragma once

#include <cstdint>

namespace orv {

enum class BlendOp : uint8_t { Normal, Add, Sub, Mul, Overlay };

struct CombineArgs {
  BlendOp op;
  bool opaque;       // opaque kernel: opacity 255 and its pair shortcuts
  bool alpha;        // the source has meaningful alpha
  bool smoothRaise;  // smoothed opaque kernel without canvas: alpha raise and copy rules
  bool rotated;      // the row steps through source rows (spanDv != 0)
  uint32_t opacity;
  const uint32_t* canvas;  // canvas pixels under the row, or null
  // Mask kernels (rule set): pixel i weighs ruleWeights[rule[i]] in every
  // channel, times the canvas's blue byte where there is a canvas, then times
  // the alpha of alphaOf[i] where that is given, each product floored to a
  // byte. The fields above but op and canvas are unused.
  const uint8_t* rule;
  const uint32_t* ruleWeights;  // 256 entries
  const uint32_t* alphaOf;
};

// Blends n source pixels over n destination pixels; pairs start at index 0.
using CombineFn = void (*)(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n);

void ScalarCombine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n);
void Sse2Combine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n);
void Avx2Combine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n);
// The function that Sse2Combine or Avx2Combine runs for rows of these flags
// (op, opaque, alpha, smoothRaise, rotated, and whether canvas, rule and
// alphaOf are set): a caller drawing many rows chooses it once.
CombineFn Sse2CombineFor(const CombineArgs& args);
CombineFn Avx2CombineFor(const CombineArgs& args);

}  // namespace orv
