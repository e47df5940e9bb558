// The cost of one 640x480 movie frame: decoding it (MPEG-4 part 2, YUV 4:2:0,
// read through the engine's file streams) and converting it into a node
// image's B,G,R,A rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

#include "compositor/image.h"
#include "media/movie_player.h"
#include "media/movie_source.h"
#include "support/movie_fixtures.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 60;

// The fixture, written once per run into the temp folder.
const std::string& MoviePath() {
  static const std::string path = [] {
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/orv_movie_bench.mkv";
    orv::test::MovieRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.fps = 30;
    recipe.frames = kFrames;
    recipe.codec = orv::test::MovieRecipe::kMpeg4;
    // A moving gradient, so that every frame carries detail to decode.
    recipe.pixel = [](int n, int x, int y) -> uint32_t {
      return uint32_t((x + n * 4) & 0xFF) << 16 | uint32_t((y + n * 2) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    };
    if (!orv::test::WriteMovie(p, recipe)) std::abort();
    return p;
  }();
  return path;
}

void BM_DecodeFrame640x480(benchmark::State& state) {
  std::shared_ptr<orv::MovieSource> source = orv::OpenMovieSource(MoviePath(), false);
  if (!source) return state.SkipWithError("cannot open the movie");
  orv::MovieSourceOutput out;
  for (auto _ : state) {
    orv::MovieRead r = orv::ReadMovieSource(*source, out);
    if (r == orv::MovieRead::kEnd) {
      orv::SeekMovieSource(*source, 0);
      r = orv::ReadMovieSource(*source, out);
    }
    if (r != orv::MovieRead::kVideo) return state.SkipWithError("no frame");
    benchmark::DoNotOptimize(out.frame->data[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame640x480)->Unit(benchmark::kMicrosecond);

void BM_ConvertFrame640x480(benchmark::State& state) {
  const bool alphaMask = state.range(0) != 0;
  std::shared_ptr<orv::MovieSource> source = orv::OpenMovieSource(MoviePath(), false);
  if (!source) return state.SkipWithError("cannot open the movie");
  orv::MovieSourceOutput out;
  if (orv::ReadMovieSource(*source, out) != orv::MovieRead::kVideo) return state.SkipWithError("no frame");
  orv::Image* target = orv::CreateBlankImage(kWidth, alphaMask ? kHeight / 2 : kHeight, 0, 255);
  orv::MoviePlayer player;
  for (auto _ : state) {
    if (!orv::ConvertMovieFrame(player, out.frame, *target, alphaMask)) return state.SkipWithError("not converted");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  orv::ReleaseImage(&target);
}
BENCHMARK(BM_ConvertFrame640x480)->Arg(0)->Arg(1)->ArgName("alphaMask")->Unit(benchmark::kMicrosecond);

}  // namespace
