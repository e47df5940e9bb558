// Blend kernel speed at screen size (1024 x 576) and sprite size (256 x 256),
// per kernel family, shape and arithmetic level, each set against the pixman
// operation that does the same work on the same buffers:
//   opaque copy   - SRC from an x8r8g8b8 source
//   alpha         - OVER
//   opacity       - OVER with a solid mask (alpha 128)
//   mask          - OVER with an a8 mask (the transition rule)
//   smooth        - OVER with the bilinear filter (scaled and rotated only)
//   add           - ADD
//   mul, overlay  - MULTIPLY, OVERLAY
// Scaled and rotated rows give pixman the same affine map and the same
// destination pixels, row by row where the shape is not a rectangle. Both
// sides are timed alternately in one benchmark (thread CPU time, nine rounds,
// median); the time reported is ours, and vs_pixman is pixman's time over
// ours (above 1: we are faster). The rotated smooth rows and the scaled mask
// rows carry the label "pixman off its fast paths": pixman draws them through
// its general per-pixel path, so most of their lead is pixman's slow path.
// The frame benchmarks (frame_bench.h) measure whole frames through the scene.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/blend_rows.h"
#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "frame_bench.h"
#include "pair_timer.h"

namespace orv {
namespace {

using bench::Clock;
using bench::PairTimes;

enum Shape { kUnscaled, kScaled, kRotated };
enum Family { kOpaque, kAlpha, kOpacity, kMask, kSmooth, kMul, kOverlay, kAdd };

struct Buffers {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kScreenWidth * kScreenRows);
  Image* screenImage = nullptr;  // 1024 x 576 with alpha
  Image* spriteImage = nullptr;  // 256 x 256 with alpha
  std::vector<uint8_t> rule = std::vector<uint8_t>(kScreenWidth * kScreenRows);
  uint8_t alphaMap[256];
  Buffers() {
    std::mt19937 rng(7);
    for (auto& p : frame) p = rng() | 0xFF000000;
    screenImage = bench::FillArt(CreateBlankImage(kScreenWidth, kScreenRows, 0, 0), rng);
    spriteImage = bench::FillArt(CreateBlankImage(256, 256, 0, 0), rng);
    for (auto& r : rule) r = static_cast<uint8_t>(rng());
    for (int i = 0; i < 256; ++i) alphaMap[i] = static_cast<uint8_t>(i);
  }
};

Buffers& Shared() {
  static Buffers buffers;
  return buffers;
}

// A destination span of one row.
struct Span {
  int y, x0, x1;
};

// The rows an object draws over the whole screen, and the affine map from
// screen to source that its geometry steps through.
struct Coverage {
  std::vector<Span> spans;
  int64_t pixels = 0;
  bool rectangle = true;
  pixman_transform_t transform;
};

Coverage CoverageOf(ImageObject* object) {
  Coverage c;
  RowPlan plans[kScreenRows];
  const BlendStrip strip{0, 0, kScreenWidth, kScreenRows - 1};
  const int rows = PlanRows(object, &strip, plans);
  for (int r = 0; r < rows; ++r) {
    const RowPlan& p = plans[r];
    c.spans.push_back({p.y, p.start, p.start + p.count});
    c.pixels += p.count;
    if (r > 0 && (p.start != plans[0].start || p.count != plans[0].count || p.y != plans[r - 1].y + 1))
      c.rectangle = false;
  }
  c.transform = bench::AffineOf(object->geometry);
  return c;
}

// pixman's side of one kernel family.
struct PixmanSide {
  pixman_op_t op = PIXMAN_OP_OVER;
  pixman_image_t* src = nullptr;
  pixman_image_t* mask = nullptr;
  pixman_image_t* dst = nullptr;
  const Coverage* coverage = nullptr;
  int srcX = 0, srcY = 0;  // unscaled: the source offset of the destination origin

  void operator()() {
    const Coverage& c = *coverage;
    if (c.rectangle) {
      const Span& s = c.spans.front();
      const int h = static_cast<int>(c.spans.size());
      pixman_image_composite32(op, src, mask, dst, s.x0 + srcX, s.y + srcY, s.x0, s.y, s.x0, s.y, s.x1 - s.x0, h);
    } else {
      for (const Span& s : c.spans)
        pixman_image_composite32(op, src, mask, dst, s.x0 + srcX, s.y + srcY, s.x0, s.y, s.x0, s.y, s.x1 - s.x0, 1);
    }
    benchmark::ClobberMemory();
  }
  ~PixmanSide() {
    for (pixman_image_t* i : {src, mask, dst})
      if (i) pixman_image_unref(i);
  }
};

void KernelBench(benchmark::State& state, Family family, bool sprite, Shape shape, BlendLevel level) {
  if (!SetBlendLevel(level)) {
    state.SkipWithError("level not supported here");
    return;
  }
  Buffers& b = Shared();
  Image* image = sprite ? b.spriteImage : b.screenImage;
  const uint16_t savedFormat = image->format;
  if (family == kOpaque) image->format = ImageFormatPng;
  ImageObject* object = CreateImageObjectFromImage(image);
  const ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  object->clip = &clip;
  object->destination = b.frame.data();
  SpriteGeometry* g = object->geometry;
  if (shape == kScaled) g->scaleX = g->scaleY = 1500;
  if (shape == kRotated) g->rotZ = 30;
  const int x = sprite ? 300 : 0, y = sprite ? 100 : 0;
  UpdateSpriteTransform(g, nullptr, kScreenRows, x, y);
  const Coverage coverage = CoverageOf(object);
  const BlendStrip strip{0, 0, kScreenWidth, kScreenRows - 1};
  const TransitionMask mask{kScreenWidth, b.rule.data(), b.alphaMap};

  PixmanSide theirs;
  theirs.coverage = &coverage;
  const pixman_format_code_t srcFormat = family == kOpaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
  theirs.src = pixman_image_create_bits(srcFormat, image->width, image->height, image->pixels, image->stride * 4);
  theirs.dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenWidth, kScreenRows, b.frame.data(), kScreenWidth * 4);
  if (shape == kUnscaled) {
    theirs.srcX = -x, theirs.srcY = -y;
  } else {
    pixman_image_set_transform(theirs.src, &coverage.transform);
    pixman_image_set_filter(theirs.src, family == kSmooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                            0);
    pixman_image_set_repeat(theirs.src, PIXMAN_REPEAT_NONE);
  }
  switch (family) {
    case kOpaque: theirs.op = PIXMAN_OP_SRC; break;
    case kOpacity: {
      object->opacity = 128;
      const pixman_color_t half{0, 0, 0, 0x8080};
      theirs.mask = pixman_image_create_solid_fill(&half);
      break;
    }
    case kMask:
      theirs.mask = pixman_image_create_bits(PIXMAN_a8, kScreenWidth, kScreenRows,
                                             reinterpret_cast<uint32_t*>(b.rule.data()), kScreenWidth);
      break;
    case kSmooth: object->blendMode = BlendSmooth; SelectBlendKernels(object, BlendNormal); break;
    case kMul: SelectBlendKernels(object, BlendMul), theirs.op = PIXMAN_OP_MULTIPLY; break;
    case kOverlay: SelectBlendKernels(object, BlendOverlay), theirs.op = PIXMAN_OP_OVERLAY; break;
    case kAdd: SelectBlendKernels(object, BlendAdd), theirs.op = PIXMAN_OP_ADD; break;
    default: break;
  }
  auto ours = [&] {
    if (family == kMask)
      object->kernelMask(object, nullptr, &mask, &strip);
    else if (object->opacity == 255)
      object->kernelOpaque(object, nullptr, &strip);
    else
      object->kernelOpacity(object, nullptr, &strip);
    benchmark::ClobberMemory();
  };
  PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu);
    state.SetIterationTime(t.ours);
  }
  state.counters["Mpix/s"] = static_cast<double>(coverage.pixels) / t.ours / 1e6;
  state.counters["pixman_us"] = t.theirs * 1e6;
  state.counters["vs_pixman"] = t.theirs / t.ours;
  // pixman has no fast path for these: its general fetch-combine-store path
  // runs, and the ratio says more about that path than about our kernel.
  if ((family == kSmooth && shape == kRotated) || (family == kMask && shape == kScaled))
    state.SetLabel("pixman off its fast paths");
  FreeImageObject(&object);
  image->format = savedFormat;
  SetBlendLevel(BestBlendLevel());
}

const char* kFamilyNames[] = {"opaque", "alpha", "opacity", "mask", "smooth", "mul", "overlay", "add"};
const char* kShapeNames[] = {"unscaled", "scaled", "rotated"};
const char* kLevelNames[] = {"scalar", "sse2", "avx2"};

int Register() {
  for (bool sprite : {false, true})
    for (Shape shape : {kUnscaled, kScaled, kRotated})
      for (Family family : {kOpaque, kAlpha, kOpacity, kMask, kSmooth, kMul, kOverlay, kAdd})
        for (BlendLevel level : {BlendLevel::Scalar, BlendLevel::Sse2, BlendLevel::Avx2}) {
          if (family == kSmooth && shape == kUnscaled) continue;  // same path as alpha
          const std::string name = std::string("kernel/") + kFamilyNames[family] + "/" +
                                   (sprite ? "sprite/" : "screen/") + kShapeNames[shape] + "/" +
                                   kLevelNames[static_cast<int>(level)];
          benchmark::RegisterBenchmark(name.c_str(), KernelBench, family, sprite, shape, level)
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond);
        }
  bench::RegisterFrameBenchmarks();
  return 0;
}

const int kRegistered = Register();

}  // namespace
}  // namespace orv

// Every heap allocation of the program, for the allocations-per-frame counters.
std::atomic<int64_t> g_allocations{0};

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

int64_t orv::bench::Allocations() { return g_allocations.load(std::memory_order_relaxed); }

// The blend workers are threads of the engine: stop them before the program ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orv::StopBlendWorkers();
  return 0;
}
