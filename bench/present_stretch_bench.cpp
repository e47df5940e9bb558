// The full-screen scalers over a whole frame stretched to a 1920x1080 and a
// 2560x1440 picture, nearest and bilinear, each set against pixman's scaling
// of the same frame into the same picture with the same filter (SRC through a
// scale transform). Both sides are timed alternately (thread CPU time, nine
// rounds, median); the time reported is ours, and vs_pixman is pixman's time
// over ours (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <string>

#include "compositor/present_stretch.h"
#include "pair_timer.h"

namespace orv {
namespace {

using bench::Clock;

void StretchBench(benchmark::State& state, bool smooth, int width, int height) {
  DibSurface frame, target;
  CreateDibSurface(frame, kFrameWidth, kFrameHeight);
  CreateDibSurface(target, width, height);
  std::mt19937 rng(11);
  for (uint32_t& p : frame.bits) p = rng() | 0xFF000000u;
  const uint32_t stepX = 0x4000000u / width, stepY = 0x2400000u / height;
  const DirtyRect box{0, 0, width, height};

  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, frame.rows[0],
                                                 kFrameStrideBytes);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, target.rows[0], width * 4);
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, static_cast<pixman_fixed_t>(stepX), static_cast<pixman_fixed_t>(stepY));
  pixman_image_set_transform(src, &transform);
  pixman_image_set_filter(src, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);

  auto ours = [&] {
    if (smooth)
      StretchBilinear(frame, target, box, stepX, stepY);
    else
      StretchNearest(frame, target, box, stepX, stepY);
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  };
  bench::PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu);
    state.SetIterationTime(t.ours);
  }
  state.counters["Mpix/s"] = static_cast<double>(width) * height / t.ours / 1e6;
  state.counters["pixman_us"] = t.theirs * 1e6;
  state.counters["vs_pixman"] = t.theirs / t.ours;
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

int Register() {
  for (bool smooth : {false, true})
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2560, 1440}}) {
      std::string name = std::string(smooth ? "stretch_bilinear/" : "stretch_nearest/") + std::to_string(w) + "x" +
                         std::to_string(h);
      benchmark::RegisterBenchmark(name.c_str(), StretchBench, smooth, w, h)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(1);
    }
  return 0;
}
const int registered = Register();

}  // namespace
}  // namespace orv
