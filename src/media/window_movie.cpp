// The window movie plays as a movie texture of its own; each new frame is
// scaled over the whole 1024x576 picture and shown at once. The scene's frames
// are held by the caller, so nothing else draws meanwhile.
#include "media/window_movie.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/tunings.h"
#include "media/movie_libraries.h"
#include "media/movie_texture.h"
#include "platform/clock.h"

namespace orv {

namespace {

constexpr uint32_t kPollMs = 5;

std::mutex g_mutex;
std::shared_ptr<MovieTexture> g_movie;
std::atomic<int32_t> g_playState{kWindowMovieStopped};
std::atomic<int32_t> g_skippable{0};

std::shared_ptr<MovieTexture> CurrentMovie() {
  std::lock_guard lock(g_mutex);
  return g_movie;
}

void ShowFrame(const Image& frame, SwsContext*& scaler) {
  scaler = Av().sws_getCachedContext(scaler, frame.width, frame.rows, AV_PIX_FMT_BGRA, kFrameWidth, kFrameHeight,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler) return;
  FrameLock target = LockFrameBuffer();
  if (target.pixels) {
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(frame.rowTable[0]), nullptr, nullptr, nullptr};
    const int sourceLines[4] = {frame.stride * 4, 0, 0, 0};
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(target.pixels), nullptr, nullptr, nullptr};
    const int lines[4] = {kFrameStrideBytes, 0, 0, 0};
    Av().sws_scale(scaler, source, sourceLines, 0, frame.rows, planes, lines);
  }
  UnlockFrameBuffer();
  MarkWholeScreenDirty();
  ShowDirtyPart();
}

}  // namespace

int PlayMovieInWindow(std::string_view fileName, int skippable) {
  g_skippable.store(skippable);
  PumpMessages(InputModeBusy);
  std::shared_ptr<MovieTexture> movie;
  bool free;
  {
    std::lock_guard lock(g_mutex);
    free = !g_movie && g_playState.load() == kWindowMovieStopped;
  }
  if (free) {
    // Opened outside the lock: the opening waits for the first frame, and a
    // script thread that leaves a wait takes its own busy lock (through which
    // a save holds it), which it otherwise holds before this one.
    std::shared_ptr<MovieTexture> opened = OpenMovieTexture(fileName, 0, 0, Tunings().movieAudioVolume.load());
    std::lock_guard lock(g_mutex);
    if (!g_movie) g_movie = movie = opened;
  }
  int result = 0;
  if (movie) {
    PumpMessages(InputModeMovie);
    SwsContext* scaler = nullptr;
    ShowFrame(*movie->image->image, scaler);
    result = -1;
    while (!Quitting()) {
      if (FetchMovieFrame(*movie)) ShowFrame(*movie->image->image, scaler);
      // The end of the stream and StopWindowMovie both leave the movie stopped.
      if (movie->state.load() == kMovieStopped) {
        result = 1;
        break;
      }
      SleepMs(kPollMs);
    }
    Av().sws_freeContext(scaler);
    std::lock_guard lock(g_mutex);
    g_movie.reset();
  }
  movie.reset();
  g_playState.store(kWindowMovieStopped);
  g_skippable.store(0);
  PumpMessages(InputModeGame);
  return result;
}

int StopWindowMovie() {
  std::shared_ptr<MovieTexture> movie = CurrentMovie();
  if (!movie) return 0;
  const int ok = MovieTexture_Stop(*movie);
  g_playState.store(kWindowMovieStopped);
  return ok;
}

int PauseWindowMovie() {
  std::shared_ptr<MovieTexture> movie = CurrentMovie();
  if (!movie) return 0;
  const int ok = MovieTexture_Pause(*movie);
  g_playState.store(ok ? kWindowMoviePaused : kWindowMovieStopped);
  return ok;
}

int ResumeWindowMovie() {
  std::shared_ptr<MovieTexture> movie = CurrentMovie();
  if (!movie) return 0;
  const int ok = MovieTexture_Resume(*movie);
  g_playState.store(ok ? kWindowMovieRunning : kWindowMovieStopped);
  return ok;
}

int32_t WindowMoviePlayState() { return g_playState.load(); }
bool WindowMovieSkippable() { return g_skippable.load() != 0; }

}  // namespace orv
