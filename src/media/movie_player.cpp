// The decode thread of a movie texture. It decodes ahead until the pool holds
// three frames and then sleeps until the frame fetch takes some, a seek is
// asked for or the movie is released; every 10 ms it also tops up the audio
// ring. At the end of the stream a looping movie goes on from its loop
// position with the play line continued, so that no frame is missing between
// two passes; another marks the end, which the frame fetch acts on when the
// last frame has been shown.
#include "media/movie_player.h"

#include <algorithm>
#include <chrono>

#include "media/movie_libraries.h"

namespace orv {

namespace {

constexpr auto kServiceInterval = std::chrono::milliseconds(10);

struct DecodeState {
  uint32_t generation = 0;
  int64_t skipUntilMs = 0;  // frames before this are dropped (all but the last one)
  bool skipping = false;
  AVFrame* held = nullptr;  // the latest frame dropped while skipping
  int64_t heldTimeMs = 0;
  int64_t loopOffsetMs = 0;
  int64_t lastEndMs = 0;    // end of the latest frame of this pass
  int framesThisPass = 0;
  bool atEnd = false;
};

// Puts a frame into the pool unless a seek came in meanwhile. Takes the frame.
void Push(MoviePlayer& p, DecodeState& d, AVFrame* frame, int64_t timeMs) {
  {
    std::lock_guard lock(p.poolMutex);
    if (d.generation == p.requestGeneration) {
      p.frames.push_back({frame, timeMs + d.loopOffsetMs, d.loopOffsetMs});
      frame = nullptr;
    }
  }
  Av().av_frame_free(&frame);
  p.decodedAny.store(true);
  p.firstFrame.Set();
}

void PushHeld(MoviePlayer& p, DecodeState& d) {
  if (!d.held) return;
  AVFrame* frame = d.held;
  d.held = nullptr;
  Push(p, d, frame, d.heldTimeMs);
}

void Restart(MoviePlayer& p, DecodeState& d, int64_t ms) {
  SeekMovieSource(*p.source, ms);
  d.skipUntilMs = ms;
  d.skipping = ms > 0;
  Av().av_frame_free(&d.held);
  d.lastEndMs = 0;
  d.framesThisPass = 0;
  d.atEnd = false;
}

void OnVideo(MoviePlayer& p, DecodeState& d, MovieSourceOutput& out) {
  const int64_t t = out.timeMs;
  d.lastEndMs = std::max(d.lastEndMs, t + std::max<int64_t>(1, p.info.frameDurationMs));
  ++d.framesThisPass;
  AVFrame* frame = Av().av_frame_alloc();
  if (!frame) return;
  Av().av_frame_move_ref(frame, out.frame);
  if (d.skipping) {
    if (t < d.skipUntilMs) {
      Av().av_frame_free(&d.held);
      d.held = frame;
      d.heldTimeMs = t;
      return;
    }
    d.skipping = false;
    if (t > d.skipUntilMs) PushHeld(p, d);
    Av().av_frame_free(&d.held);
  }
  Push(p, d, frame, t);
}

void OnEnd(MoviePlayer& p, DecodeState& d) {
  PushHeld(p, d);
  const int64_t passEnd = std::max(p.info.durationMs, d.lastEndMs);
  const bool looping = p.loop && p.loop->load() == 1;
  if (looping && d.framesThisPass > 0 && passEnd > p.loopPositionMs) {
    const int64_t offset = d.loopOffsetMs + passEnd - p.loopPositionMs;
    Restart(p, d, p.loopPositionMs);
    d.loopOffsetMs = offset;
    return;
  }
  d.atEnd = true;
  std::lock_guard lock(p.poolMutex);
  if (d.generation == p.requestGeneration) {
    p.ended = true;
    p.endTimeMs = passEnd + d.loopOffsetMs;
  }
}

void DecodeThread(MoviePlayer* player) {
  MoviePlayer& p = *player;
  DecodeState d;
  MovieSourceOutput out;
  for (;;) {
    bool seek = false;
    int64_t target = 0;
    {
      std::unique_lock lock(p.poolMutex);
      auto wanted = [&] {
        return p.stopping || p.requestGeneration != d.generation || (!d.atEnd && p.frames.size() < kMoviePoolFrames);
      };
      if (!wanted()) p.poolChanged.wait_for(lock, kServiceInterval, wanted);
      if (p.stopping) break;
      if (p.requestGeneration != d.generation) {
        d.generation = p.requestGeneration;
        target = p.seekTargetMs;
        seek = true;
      }
    }
    if (seek) {
      Restart(p, d, target);
      d.loopOffsetMs = 0;
      p.audio.Flush(target);
    }
    p.audio.Service();
    {
      std::lock_guard lock(p.poolMutex);
      if (d.atEnd || p.frames.size() >= kMoviePoolFrames || p.requestGeneration != d.generation) continue;
    }
    switch (ReadMovieSource(*p.source, out)) {
      case MovieRead::kVideo:
        OnVideo(p, d, out);
        break;
      case MovieRead::kAudio:
        if (!d.skipping || out.timeMs >= d.skipUntilMs)
          p.audio.Queue(out.audio.data(), out.audio.size(), out.timeMs < 0 ? -1 : out.timeMs + d.loopOffsetMs);
        break;
      case MovieRead::kEnd:
      case MovieRead::kError:
        OnEnd(p, d);
        break;
    }
  }
  Av().av_frame_free(&d.held);
}

}  // namespace

MoviePlayer::~MoviePlayer() {
  StopThread();
  for (PooledFrame& f : frames) Av().av_frame_free(&f.frame);
  frames.clear();
  if (scaler) Av().sws_freeContext(scaler);
}

void MoviePlayer::StartThread() { thread = std::thread(DecodeThread, this); }

void MoviePlayer::StopThread() {
  {
    std::lock_guard lock(poolMutex);
    stopping = true;
  }
  poolChanged.notify_all();
  if (thread.joinable()) thread.join();
}

int64_t MoviePlayer::PlayTimeMs(uint32_t now) {
  std::lock_guard lock(clockMutex);
  return running ? baseMs + static_cast<int64_t>(static_cast<uint32_t>(now - runStartMs)) : baseMs;
}

void MoviePlayer::SetClock(int64_t ms, bool run, uint32_t now) {
  std::lock_guard lock(clockMutex);
  baseMs = ms;
  runStartMs = now;
  running = run;
}

void MoviePlayer::RequestSeek(int64_t ms) {
  {
    std::lock_guard lock(poolMutex);
    ++requestGeneration;
    seekTargetMs = std::max<int64_t>(0, ms);
    ended = false;
    for (PooledFrame& f : frames) Av().av_frame_free(&f.frame);
    frames.clear();
  }
  poolChanged.notify_all();
}

}  // namespace orv
