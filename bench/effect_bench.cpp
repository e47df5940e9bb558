// The per-frame pixel work of the screen filter and distortion effects over a
// whole screen, on one core: Monochrome over 1024x576, a lens of diameter 576,
// a ripple of a 1024x576 image and a mosaic of 8-pixel blocks. No pixman
// operation does any of this work (a grey through luma tables, a lookup of
// every pixel's source through a displacement table, blocks of one colour), so
// each is set beside pixman copying the same area (SRC): a floor, the reading
// and writing of those pixels with nothing done to them, not a competitor.
// copy_ms is that copy's time and over_copy our time over it (how many copies
// the effect costs).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "compositor/distortion_pixels.h"
#include "compositor/effect_tables.h"
#include "compositor/image.h"
#include "compositor/presenter.h"
#include "compositor/screen_filters.h"
#include "pair_timer.h"

namespace orv {
namespace {

using bench::Clock;
using bench::PairTimes;

struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kFrameWidth) * kFrameHeight);
  Frame() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
  }
};

// pixman copying w x h pixels of the frame into an image of that size.
struct PixmanCopy {
  pixman_image_t* src;
  pixman_image_t* dst;
  int w, h;
  PixmanCopy(Frame& frame, Image& target, int width, int height) : w(width), h(height) {
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, frame.pixels.data(), kFrameWidth * 4);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, target.stride, target.rows, target.pixels, target.stride * 4);
  }
  ~PixmanCopy() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
  void operator()() {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
};

template <class Ours>
void Report(benchmark::State& state, Ours& ours, PixmanCopy& theirs) {
  PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu, 7, 0.02);
    state.SetIterationTime(t.ours);
  }
  state.counters["ms"] = t.ours * 1e3;
  state.counters["copy_ms"] = t.theirs * 1e3;
  state.counters["over_copy"] = t.ours / t.theirs;
}

void BM_MonochromeFullScreen(benchmark::State& state) {
  BuildTrigTables();
  Frame frame;
  Image* surface = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  const BlendStrip area{0, 0, kFrameWidth, kFrameHeight - 1};
  auto ours = [&] {
    FilterFrameArea(ScreenFilter::Monochrome, frame.pixels.data(), *surface, 0, 0, area);
    benchmark::ClobberMemory();
  };
  PixmanCopy theirs(frame, *surface, kFrameWidth, kFrameHeight);
  Report(state, ours, theirs);
  ReleaseImage(&surface);
}

void BM_LensDiameter576(benchmark::State& state) {
  Frame frame;
  LensTables lens;
  BuildLensTables(lens, 576, 1.0, 1.0);
  Image* surface = CreateBlankImage(576, 576, 0, 0);
  const BlendStrip area{224, 0, 800, kFrameHeight - 1};
  auto ours = [&] {
    LensFrameArea(lens, frame.pixels.data(), *surface, 224, 0, area);
    benchmark::ClobberMemory();
  };
  PixmanCopy theirs(frame, *surface, 576, 576);
  Report(state, ours, theirs);
  ReleaseImage(&surface);
}

void BM_Ripple1024x576(benchmark::State& state) {
  BuildTrigTables();
  Frame frame;
  Image* source = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  Image* output = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  std::copy(frame.pixels.begin(), frame.pixels.end(), source->pixels);
  RippleTables tables;
  BuildRippleTables(tables, kFrameWidth, kFrameHeight, 512, 288);
  int phase = 0;
  auto ours = [&] {
    DrawRippleFrame(tables, *source, *output, ++phase, RippleRingFactor(kFrameWidth), 20);
    benchmark::ClobberMemory();
  };
  PixmanCopy theirs(frame, *output, kFrameWidth, kFrameHeight);
  Report(state, ours, theirs);
  ReleaseImage(&source);
  ReleaseImage(&output);
}

void BM_Mosaic8PixelBlocks(benchmark::State& state) {
  Frame frame;
  Image* source = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  Image* output = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  std::copy(frame.pixels.begin(), frame.pixels.end(), source->pixels);
  auto ours = [&] {
    DrawMosaicBlocks(*source, *output, 8);
    benchmark::ClobberMemory();
  };
  PixmanCopy theirs(frame, *output, kFrameWidth, kFrameHeight);
  Report(state, ours, theirs);
  ReleaseImage(&source);
  ReleaseImage(&output);
}

BENCHMARK(BM_MonochromeFullScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensDiameter576)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple1024x576)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic8PixelBlocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
