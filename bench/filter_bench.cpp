// The image filters and the screen capture at screen size (1024 x 576):
//   blur/32      - the heaviest SetShade (32 in-place passes, then the edges),
//                  restored after each call. No pixman operation does this work
//                  (each pass reads pixels the pass has just written): it is
//                  timed against the scalar reference of the same passes, which
//                  gives the same bytes (scalar_ms, vs_scalar). The diagonal
//                  block of the SIMD levels stays with the thread between calls;
//                  first_call_ms is a lone call on a fresh thread, page faults
//                  of that block and of a first backup block included. The
//                  backup that SetShade makes (a copy of the picture into the
//                  block the last removal left) is part of each call, and so
//                  is the removal's copy back.
//   blur_passes/32 - the 32 passes alone (no backup, no edges) at the best
//                  level, beside the scalar reference and, where the best
//                  level is AVX-512, the AVX2 sweep (avx2_ms, vs_avx2)
//   tone/grey    - SetTone Monochrome (one grey pass), restored after each call
//   capture/1024 - a full-width "SCREEN" capture of an empty scene (the frame
//                  cleared and read back with alpha 255), set against pixman's
//                  SRC from x8r8g8b8 to a8r8g8b8, which copies with alpha 255
// Times are thread CPU time, median of nine rounds; vs_pixman is pixman's time
// over ours (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/blur_diagonals.h"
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
  // The scalar reference, for the blur only (the tones have no other level).
  auto scalar = [&] {
    SetBlendLevel(BlendLevel::Scalar);
    ours();
    SetBlendLevel(BestBlendLevel());
  };
  PairTimes t;
  double firstCall = 0;
  if (blurCode) {
    std::thread([&] {
      const double begin = bench::Seconds(Clock::ThreadCpu);
      ApplyImageBlur(image, blurCode);
      firstCall = bench::Seconds(Clock::ThreadCpu) - begin;
      ApplyImageBlur(image, kBlurCodeRemove);
    }).join();
  }
  for (auto _ : state) {
    t = blurCode ? bench::TimeAlternately(ours, &scalar, Clock::ThreadCpu, 5, 0.05)
                 : bench::TimeAlternately(ours, static_cast<decltype(ours)*>(nullptr), Clock::ThreadCpu, 9, 0.05);
    state.SetIterationTime(t.ours);
  }
  state.counters["Mpix/s"] = double(kFrameWidth) * kFrameHeight / t.ours / 1e6;
  if (blurCode) {
    state.counters["ms"] = t.ours * 1e3;
    state.counters["scalar_ms"] = t.theirs * 1e3;
    state.counters["vs_scalar"] = t.theirs / t.ours;
    state.counters["first_call_ms"] = firstCall * 1e3;
  }
  ReleaseImage(&image);
}

void BlurPassesBench(benchmark::State& state) {
  Image* image = RandomScreenImage();
  auto at = [image](BlendLevel level) {
    return [image, level] {
      BlurImagePasses(image, 32, level);
      benchmark::ClobberMemory();
    };
  };
  // The best level, the AVX2 sweep beside it where the best is another, and
  // the scalar reference.
  const BlendLevel best = BestBlendLevel();
  std::vector<std::function<void()>> sides{at(best), at(BlendLevel::Scalar)};
  const bool avx2Beside = best != BlendLevel::Avx2 && BlendLevelSupported(BlendLevel::Avx2);
  if (avx2Beside) sides.push_back(at(BlendLevel::Avx2));
  std::vector<double> t;
  for (auto _ : state) {
    t = bench::TimeInTurn(sides, Clock::ThreadCpu, 5, 0.05);
    state.SetIterationTime(t[0]);
  }
  state.counters["ms"] = t[0] * 1e3;
  state.counters["scalar_ms"] = t[1] * 1e3;
  state.counters["vs_scalar"] = t[1] / t[0];
  if (avx2Beside) {
    state.counters["avx2_ms"] = t[2] * 1e3;
    state.counters["vs_avx2"] = t[2] / t[0];
  }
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
BENCHMARK(BlurPassesBench)->Name("blur_passes/32")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterBench, tone/grey, 0, kToneCodeGrey)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptureBench)->Name("capture/1024")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
