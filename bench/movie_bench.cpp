// The cost of a 1024x576 movie frame (MPEG-4 part 2, YUV 4:2:0), set against
// the ffmpeg libraries doing the same work on the same file in the same run:
//   movie/frame_1024x576 - ours: the next frame decoded through the engine's
//                  file stream (ReadMovieSource) and converted into a node
//                  image's B,G,R,A rows (ConvertMovieFrame); the reference:
//                  libavformat reading the file itself, libavcodec decoding
//                  (one thread, as ours) and sws_scale to BGRA with the engine's
//                  flags (kMovieScaleFlags). vs_ffmpeg is the reference's time
//                  over ours (above 1: we are faster). accurate_ms is the
//                  reference again with SWS_ACCURATE_RND added, the flag the
//                  engine no longer asks for.
//   movie/convert_alpha_mask - ours only: the conversion of a 1024x1152 frame
//                  whose lower half is the mask (no library does the pairing).
// Times are thread CPU time, medians of alternate rounds; each side plays the
// file from its start again when it reaches the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compositor/image.h"
#include "media/movie_libraries.h"
#include "media/movie_player.h"
#include "media/movie_source.h"
#include "pair_timer.h"
#include "support/movie_fixtures.h"

namespace {

constexpr int kWidth = 1024, kHeight = 576, kFrames = 60;

// The fixtures, written once per run into the temp folder.
std::string WriteFixture(const char* name, int height) {
  std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
  orv::test::MovieRecipe recipe;
  recipe.width = kWidth;
  recipe.height = height;
  recipe.fps = 30;
  recipe.frames = kFrames;
  recipe.codec = orv::test::MovieRecipe::kMpeg4;
  // A moving gradient, so that every frame carries detail to decode.
  recipe.pixel = [](int n, int x, int y) -> uint32_t {
    return uint32_t((x + n * 4) & 0xFF) << 16 | uint32_t((y + n * 2) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
  };
  if (!orv::test::WriteMovie(p, recipe)) std::abort();
  return p;
}

const std::string& MoviePath() {
  static const std::string path = WriteFixture("orv_movie_bench.mkv", kHeight);
  return path;
}

// The ffmpeg libraries on their own: the file opened by path, one decoding
// thread, every frame scaled to BGRA.
class LibraryPlayer {
 public:
  LibraryPlayer(const std::string& path, int scaleFlags) : flags_(scaleFlags), out_(size_t(kWidth) * kHeight) {
    const orv::MovieFunctions& av = orv::Av();
    if (av.avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return;
    if (av.avformat_find_stream_info(format_, nullptr) < 0) return;
    const AVCodec* codec = nullptr;
    stream_ = av.av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return;
    codec_ = av.avcodec_alloc_context3(codec);
    av.avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    codec_->thread_count = 1;
    if (av.avcodec_open2(codec_, codec, nullptr) < 0) return;
    packet_ = av.av_packet_alloc();
    frame_ = av.av_frame_alloc();
    ok_ = packet_ && frame_;
  }
  ~LibraryPlayer() {
    const orv::MovieFunctions& av = orv::Av();
    if (scaler_) av.sws_freeContext(scaler_);
    if (frame_) av.av_frame_free(&frame_);
    if (packet_) av.av_packet_free(&packet_);
    if (codec_) av.avcodec_free_context(&codec_);
    if (format_) av.avformat_close_input(&format_);
  }
  bool Ok() const { return ok_; }

  // Decodes and converts the next frame; from the start again at the end.
  bool NextFrame() {
    const orv::MovieFunctions& av = orv::Av();
    for (int tries = 0; tries < 1000; ++tries) {
      if (av.avcodec_receive_frame(codec_, frame_) == 0) return Convert();
      const int read = av.av_read_frame(format_, packet_);
      if (read < 0) {
        av.av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD);
        av.avcodec_flush_buffers(codec_);
        continue;
      }
      if (packet_->stream_index == stream_) av.avcodec_send_packet(codec_, packet_);
      av.av_packet_unref(packet_);
    }
    return false;
  }
  uint32_t FirstPixel() const { return out_[0]; }

 private:
  bool Convert() {
    const orv::MovieFunctions& av = orv::Av();
    scaler_ = av.sws_getCachedContext(scaler_, frame_->width, frame_->height, AVPixelFormat(frame_->format),
                                      frame_->width, frame_->height, AV_PIX_FMT_BGRA, flags_, nullptr, nullptr,
                                      nullptr);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out_.data()), nullptr, nullptr, nullptr};
    int lines[4] = {kWidth * 4, 0, 0, 0};
    return scaler_ &&
           av.sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, lines) == frame_->height;
  }

  int flags_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int stream_ = -1;
  bool ok_ = false;
  std::vector<uint32_t> out_;
};

// The engine's side: its source and its conversion into a node image.
struct EnginePlayer {
  std::shared_ptr<orv::MovieSource> source;
  orv::MovieSourceOutput out;
  orv::MoviePlayer player;
  orv::Image* target = nullptr;

  explicit EnginePlayer(const std::string& path, int rows, bool alphaMask) : source(orv::OpenMovieSource(path, false)) {
    target = orv::CreateBlankImage(kWidth, alphaMask ? rows / 2 : rows, 0, 255);
  }
  ~EnginePlayer() { orv::ReleaseImage(&target); }
  bool Read() {
    orv::MovieRead r = orv::ReadMovieSource(*source, out);
    if (r == orv::MovieRead::kEnd) {
      orv::SeekMovieSource(*source, 0);
      r = orv::ReadMovieSource(*source, out);
    }
    return r == orv::MovieRead::kVideo;
  }
};

void BM_Frame(benchmark::State& state) {
  EnginePlayer ours(MoviePath(), kHeight, false);
  if (!ours.source) return state.SkipWithError("cannot open the movie");
  LibraryPlayer reference(MoviePath(), orv::kMovieScaleFlags);
  LibraryPlayer accurate(MoviePath(), orv::kMovieScaleFlags | SWS_ACCURATE_RND);
  if (!reference.Ok() || !accurate.Ok()) return state.SkipWithError("the libraries cannot open the movie");
  bool failed = false;
  auto engine = [&] {
    failed |= !ours.Read() || !orv::ConvertMovieFrame(ours.player, ours.out.frame, *ours.target, false);
    benchmark::ClobberMemory();
  };
  auto library = [&] { failed |= !reference.NextFrame(); };
  auto libraryAccurate = [&] { failed |= !accurate.NextFrame(); };
  std::vector<double> t;
  for (auto _ : state) {
    t = orv::bench::TimeInTurn({engine, library, libraryAccurate}, orv::bench::Clock::ThreadCpu, 9, 0.05);
    state.SetIterationTime(t[0]);
  }
  if (failed) return state.SkipWithError("a frame was not decoded");
  state.counters["ms"] = t[0] * 1e3;
  state.counters["ffmpeg_ms"] = t[1] * 1e3;
  state.counters["vs_ffmpeg"] = t[1] / t[0];
  state.counters["accurate_ms"] = t[2] * 1e3;
  state.counters["alpha"] = ours.target->rowTable[0][0] >> 24;
}
BENCHMARK(BM_Frame)->Name("movie/frame_1024x576")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvertAlphaMask(benchmark::State& state) {
  static const std::string path = WriteFixture("orv_movie_bench_mask.mkv", kHeight * 2);
  EnginePlayer ours(path, kHeight * 2, true);
  if (!ours.source || !ours.Read()) return state.SkipWithError("cannot open the movie");
  for (auto _ : state) {
    if (!orv::ConvertMovieFrame(ours.player, ours.out.frame, *ours.target, true))
      return state.SkipWithError("not converted");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertAlphaMask)->Name("movie/convert_alpha_mask")->Unit(benchmark::kMicrosecond);

}  // namespace
