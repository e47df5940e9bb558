// The image filters and the screen capture at screen size (1024 x 576):
//   blur/32      - the heaviest SetShade (32 in-place passes, then the edges),
//                  restored after each call; no pixman operation does this work
//   tone/grey    - SetTone Monochrome (one grey pass), restored after each call
//   capture/1024 - a full-width "SCREEN" capture of an empty scene (the frame
//                  cleared and read back with alpha 255), set against pixman's
//                  SRC from x8r8g8b8 to a8r8g8b8, which copies with alpha 255
// Times are thread CPU time, median of nine rounds; vs_pixman is pixman's time
// over ours (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_filters.h"
#include "compositor/presenter.h"
#include "compositor/screen_capture.h"
#include "core/lock_table.h"
#include "pair_timer.h"
#include "scene/scene_engine.h"
#include "scene/screen_capture.h"

namespace orv {
namespace {

using bench::Clock;
using bench::PairTimes;

Image* RandomScreenImage() {
  Image* image = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  std::mt19937 rng(5);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) image->rowTable[y][x] = rng();
  return image;
}

void FilterBench(benchmark::State& state, int32_t blurCode, int32_t toneCode) {
  BuildLumaTables();
  Image* image = RandomScreenImage();
  auto ours = [&] {
    if (blurCode) {
      ApplyImageBlur(image, blurCode);
      ApplyImageBlur(image, kBlurCodeRemove);
    } else {
      ApplyImageColorFilter(toneCode, image);
      ApplyImageColorFilter(kFilterCodeNull, image);
    }
    benchmark::ClobberMemory();
  };
  PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, static_cast<decltype(ours)*>(nullptr), Clock::ThreadCpu, 9, 0.05);
    state.SetIterationTime(t.ours);
  }
  state.counters["Mpix/s"] = double(kFrameWidth) * kFrameHeight / t.ours / 1e6;
  ReleaseImage(&image);
}

void CaptureBench(benchmark::State& state) {
  InitLockTable();
  InitPresenter();
  InitSceneEngine();
  std::vector<uint32_t> to(size_t(kFrameWidth) * kFrameHeight);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kFrameWidth, kFrameHeight, FramePicture(), kFrameWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, to.data(), kFrameWidth * 4);
  auto ours = [] {
    Image* image = CaptureScreenImage(kFrameWidth, false);
    ReleaseImage(&image);
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
    benchmark::ClobberMemory();
  };
  PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu, 9, 0.05);
    state.SetIterationTime(t.ours);
  }
  state.counters["pixman_us"] = t.theirs * 1e6;
  state.counters["vs_pixman"] = t.theirs / t.ours;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  StopSceneEngine();
  ReleasePresenter();
}

BENCHMARK_CAPTURE(FilterBench, blur/32, 464, 0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterBench, tone/grey, 0, kToneCodeGrey)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptureBench)->Name("capture/1024")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
