/*
 * Draws an image object into its destination, row by row. The kernels at the end are thin wrappers
 * that pass a blend operation and a sampling to DrawPlain or DrawMasked. These have PlanRows lay
 * out the rows, find or sample the source pixels of a row, and hand them to a combine function
 * chosen for the current blend level. That level is shared by all blits; it starts as the best the
 * processor supports and is changed through SetBlendLevel.
 */
#include "compositor/blend_kernels.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "compositor/blend_combine.h"
#include "compositor/blend_rows.h"
#include "compositor/blend_workers.h"
#include "compositor/image_object.h"

namespace orv {

namespace {

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// AVX2 is required as well because at this level the code below runs the AVX2 combine and bilinear
// functions.
bool CpuHasAvx512() {
  __builtin_cpu_init();
  return CpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}

std::atomic<BlendLevel> g_level{BestBlendLevel()};

// The row function of a blit's rows, chosen again only when the flags that
// change from row to row (canvas, rotation, smoothing, alpha weights) change.
class RowCombiner {
public:
  explicit RowCombiner(BlendLevel level) : level_(level) {}
  CombineFn For(const CombineArgs& a) {
    // Packs the four flags into a number from 0 to 15: a canvas and rotation give 3. The
    // operation, opaque and alpha are left out because they stay fixed for a blit, so a combiner
    // must not be reused for another one.
    const int key = (a.canvas ? 1 : 0) | (a.rotated ? 2 : 0) | (a.smoothRaise ? 4 : 0) | (a.alphaOf ? 8 : 0);
    if (key != key_) {
      key_ = key;
      fn_ = level_ == BlendLevel::Avx2 || level_ == BlendLevel::Avx512 ? Avx2CombineFor(a)
            : level_ == BlendLevel::Sse2                               ? Sse2CombineFor(a)
                                                                       : ScalarCombine;
    }
    return fn_;
  }

private:
  BlendLevel level_;
  // No key is -1, so the first call of For chooses a function even when all flags are clear.
  int key_ = -1;
  CombineFn fn_ = nullptr;
};

// The scalar level samples every smoothed pixel on its own (the reference);
// the SIMD levels filter a scaled row's source rows once and keep them.
const BilinearFns* BilinearFor(BlendLevel level) {
  static const BilinearFns avx2{Avx2BilinearRow, Avx2AcrossRow, Avx2DownRow};
  static const BilinearFns sse2{Sse2BilinearRow, Sse2AcrossRow, Sse2DownRow};
  switch (level) {
    case BlendLevel::Avx512:  // no form of its own
    case BlendLevel::Avx2:
      return &avx2;
    case BlendLevel::Sse2:
      return &sse2;
    case BlendLevel::Scalar:
      break;
  }
  // Null stands for the scalar level and sends RowSource to SampleBilinear.
  return nullptr;
}

enum class Sampling { Nearest, Smooth };

// Holds only without a canvas; with one, a colour image takes the ordinary sampling path.
bool OneColour(const Image* image, const Image* canvas) {
  return image->format == ImageFormatColor && !canvas && image->pixels;
}

// Canvas pixels under the row, or null when the canvas does not cover it.
const uint32_t* CanvasRow(const Image* canvas, const RowPlan& row) {
  // Null has two meanings, no canvas at all or a row outside it, so the callers test canvas as
  // well.
  if (!canvas || !canvas->rowTable || row.y >= canvas->rows || row.start + row.count > canvas->stride) return nullptr;
  return canvas->rowTable[row.y] + row.start;
}

// The source pixels of a row: the image's colour, nearest texels, or (smoothed
// kernels on scaled or rotated rows) bilinear samples.
const uint32_t* RowSource(const Image* image, const Image* canvas, const RowPlan& row, Sampling sampling,
                          uint32_t* buf, AcrossRows& held) {
  if (OneColour(image, canvas)) {
    std::fill(buf, buf + row.count, image->pixels[0]);
    return buf;
  }
  if (sampling == Sampling::Smooth && !IsUnscaledRow(row)) {
    if (const BilinearFns* fns = BilinearFor(g_level.load(std::memory_order_relaxed)))
      SampleBilinearRows(image, row, buf, *fns, held);
    else
      SampleBilinear(image, row, buf);
    return buf;
  }
  return SampleNearest(image, row, buf);
}

int DrawPlain(ImageObject* object, const Image* canvas, const BlendStrip* strip, BlendOp op, bool opaque,
              Sampling sampling) {
  const Image* image = object ? object->image : nullptr;
  if (!image || !object->geometry || !object->destination) return 1;
  RowCombiner combiner(g_level.load(std::memory_order_relaxed));
  RowPlan plans[kScreenRows];
  const int rows = PlanRows(object, strip, plans);
  alignas(64) uint32_t buf[kScreenWidth];
  // Lives outside the row loop so that source rows filtered for one destination row can serve the
  // next.
  AcrossRows held;
  CombineArgs args{};
  args.op = op;
  args.opaque = opaque;
  args.alpha = (image->format & ImageHasAlpha) != 0;
  args.opacity = object->opacity;
  const bool smoothOpaque = sampling == Sampling::Smooth && opaque && args.alpha && !canvas;
  const bool inPlace = !OneColour(image, canvas);
  uint32_t* const destination = object->destination;
  for (int r = 0; r < rows; ++r) {
    const RowPlan& row = plans[r];
    const uint32_t* canvasRow = CanvasRow(canvas, row);
    // A row that the canvas does not cover is left undrawn. Passed on with a null canvas, it would
    // be blended as if there were no canvas.
    if (canvas && !canvasRow) continue;
    args.canvas = canvasRow;
    args.rotated = row.dv != 0;
    // A smoothed kernel still treats unscaled rows as plain ones, since RowSource gives them their
    // nearest texels.
    args.smoothRaise = smoothOpaque && !IsUnscaledRow(row);
    // Most rows of most blits read their texels in place: found without a call.
    const uint32_t* src = inPlace ? UnscaledRowInPlace(image, row) : nullptr;
    if (!src) src = RowSource(image, canvas, row, sampling, buf, held);
    combiner.For(args)(args, destination + row.y * kScreenWidth + row.start, src, row.count);
  }
  return 1;
}

// A row of solid black, for weighing by the alpha of pixels without alpha.
const uint32_t* SolidRow() {
  // Built on the first call and shared afterwards; the language makes this initialisation happen
  // once even when several threads arrive together.
  static const std::array<uint32_t, kScreenWidth> row = [] {
    std::array<uint32_t, kScreenWidth> r;
    r.fill(0xFF000000u);
    return r;
  }();
  return row.data();
}

int DrawMasked(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip,
               BlendOp op, Sampling sampling) {
  const Image* image = object ? object->image : nullptr;
  if (!image || !object->geometry || !object->destination || !mask || !mask->ruleValues || !mask->alphaMap) return 1;
  RowCombiner combiner(g_level.load(std::memory_order_relaxed));
  // The opacity-weighted coverage of every rule value, once per blit.
  const uint8_t* opacityRow = ProductTable() + object->opacity * 256;
  alignas(64) uint32_t ruleWeights[256];
  // With opacity 128 and an alphaMap value of 200 the weight is 128 * 200 >> 8 = 100. Doing this
  // for the 256 rule values spares the kernels that product on each pixel.
  for (int r = 0; r < 256; ++r) ruleWeights[r] = opacityRow[mask->alphaMap[r]];
  RowPlan plans[kScreenRows];
  const int rows = PlanRows(object, strip, plans);
  alignas(64) uint32_t buf[kScreenWidth];
  // Separate from buf because a smoothed row needs both at once: filtered colours in buf and the
  // nearest texels' alpha here.
  alignas(64) uint32_t nearest[kScreenWidth];
  AcrossRows held;
  const bool alpha = (image->format & ImageHasAlpha) != 0;
  const bool oneColour = OneColour(image, canvas);
  CombineArgs args{};
  args.op = op;
  args.ruleWeights = ruleWeights;
  for (int r = 0; r < rows; ++r) {
    const RowPlan& row = plans[r];
    const uint32_t* canvasRow = CanvasRow(canvas, row);
    if (canvas && !canvasRow) continue;
    const uint32_t* src = RowSource(image, canvas, row, sampling, buf, held);
    // Repeats the conditions under which RowSource filters, so it tells whether src holds filtered
    // pixels. The two must be changed together.
    const bool bilinear = sampling == Sampling::Smooth && !IsUnscaledRow(row) && !oneColour;
    // Only such overlay rows go without an alpha weight. Other rows of images without alpha are
    // weighed through SolidRow, and as each product is floored, the two ways need not give the
    // same bytes.
    const bool plainWeight = op == BlendOp::Overlay && !canvas && !alpha && (IsUnscaledRow(row) || oneColour);
    // The rule map is addressed by destination position with its own width as stride, whatever the
    // scaling of the image. The product is formed in 64 bits so that it cannot overflow an int.
    args.rule = mask->ruleValues + static_cast<int64_t>(row.y) * mask->ruleWidth + row.start;
    args.canvas = canvasRow;
    // A smoothed pixel is weighed by the alpha of its nearest texel, a pixel
    // without alpha as solid.
    args.alphaOf = nullptr;
    if (!plainWeight) args.alphaOf = !alpha ? SolidRow() : bilinear ? SampleNearest(image, row, nearest) : src;
    combiner.For(args)(args, object->destination + row.y * kScreenWidth + row.start, src, row.count);
  }
  return 1;
}

}  // namespace

BlendLevel BestBlendLevel() {
  // Scalar is not among the results; it is reached only through SetBlendLevel.
  return CpuHasAvx512() ? BlendLevel::Avx512 : CpuHasAvx2() ? BlendLevel::Avx2 : BlendLevel::Sse2;
}
BlendLevel CurrentBlendLevel() { return g_level.load(); }

bool BlendLevelSupported(BlendLevel level) {
  switch (level) {
    case BlendLevel::Avx512:
      return CpuHasAvx512();
    case BlendLevel::Avx2:
      return CpuHasAvx2();
    case BlendLevel::Sse2:
    case BlendLevel::Scalar:
      break;
  }
  return true;
}

bool SetBlendLevel(BlendLevel level) {
  // A level the processor cannot run is refused and the current one stays in force; storing it
  // would lead the next blit into unsupported instructions.
  if (!BlendLevelSupported(level)) return false;
  g_level.store(level);
  return true;
}

// The op and sampling arguments are pasted behind BlendOp:: and Sampling::, so they must be bare
// enumerator names.
#define ORV_PLAIN_KERNEL(name, op, opaque, sampling)                                 \
  int name(ImageObject* object, const Image* canvas, const BlendStrip* strip) {      \
    return DrawPlain(object, canvas, strip, BlendOp::op, opaque, Sampling::sampling); \
  }
ORV_PLAIN_KERNEL(KernelNormal, Normal, true, Nearest)
ORV_PLAIN_KERNEL(KernelNormalOpacity, Normal, false, Nearest)
ORV_PLAIN_KERNEL(KernelAdd, Add, true, Nearest)
ORV_PLAIN_KERNEL(KernelAddOpacity, Add, false, Nearest)
ORV_PLAIN_KERNEL(KernelSub, Sub, true, Nearest)
ORV_PLAIN_KERNEL(KernelSubOpacity, Sub, false, Nearest)
ORV_PLAIN_KERNEL(KernelMul, Mul, true, Nearest)
ORV_PLAIN_KERNEL(KernelMulOpacity, Mul, false, Nearest)
ORV_PLAIN_KERNEL(KernelOverlay, Overlay, true, Nearest)
ORV_PLAIN_KERNEL(KernelOverlayOpacity, Overlay, false, Nearest)
ORV_PLAIN_KERNEL(KernelSmooth, Normal, true, Smooth)
ORV_PLAIN_KERNEL(KernelSmoothOpacity, Normal, false, Smooth)
#undef ORV_PLAIN_KERNEL

#define ORV_MASK_KERNEL(name, op, sampling)                                                               \
  int name(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip) { \
    return DrawMasked(object, canvas, mask, strip, BlendOp::op, Sampling::sampling);                       \
  }
ORV_MASK_KERNEL(KernelNormalMask, Normal, Nearest)
ORV_MASK_KERNEL(KernelSmoothMask, Normal, Smooth)
ORV_MASK_KERNEL(KernelAddMask, Add, Nearest)
ORV_MASK_KERNEL(KernelSubMask, Sub, Nearest)
ORV_MASK_KERNEL(KernelMulMask, Mul, Nearest)
ORV_MASK_KERNEL(KernelOverlayMask, Overlay, Nearest)
#undef ORV_MASK_KERNEL

}  // namespace orv
