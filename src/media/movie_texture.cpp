/*
 * Plays a movie into a node image, with a decode thread filling a frame pool behind it.
 * OpenMovieTexture wires source, player, image and audio together, starts the clock and the
 * thread, and waits briefly for a first picture. From then on FetchMovieFrame compares the clock
 * with the pool, converts the newest due frame and handles the end of the stream. The operations
 * change state and clock under the player's clock mutex, and only after letting it go do they post
 * a seek or touch the audio.
 */
#include "media/movie_texture.h"

#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "media/direct_sound.h"
#include "media/movie_libraries.h"
#include "media/movie_player.h"
#include "media/sound_mixer.h"
#include "platform/clock.h"

namespace orv {

namespace {

constexpr uint32_t kFirstFrameWaitMs = 1000;
constexpr int64_t kHundredNsPerMs = 10000;

// The initialisers are positional: start, stop, pause and resume share one signature, so a swapped
// pair would still compile.
const MovieOperations kMovieOperations = {MovieTexture_Start, MovieTexture_Stop,     MovieTexture_Pause,
                                          MovieTexture_Resume, MovieTexture_Seek,   MovieTexture_Position,
                                          MovieTexture_Release};

// State changes and the clock move together under this lock; the frame fetch
// reads the state without it.
std::mutex& OperationLock(MovieTexture& movie) { return movie.player->clockMutex; }

}  // namespace

MovieTexture::MovieTexture() = default;

MovieTexture::~MovieTexture() {
  // The decode thread goes first: it touches the pool and the audio ring.
  if (player) player->StopThread();
  player.reset();
  image.reset();
}

std::shared_ptr<MovieTexture> OpenMovieTexture(std::string_view name, int32_t loop, int32_t alphaMask,
                                               int32_t volume) {
  const bool mask = alphaMask == 1;
  std::shared_ptr<MovieSource> source = OpenMovieSource(name, DirectSoundInitialised(), mask ? 2 : 1);
  if (!source) return nullptr;
  auto movie = std::make_shared<MovieTexture>();
  movie->player = std::make_unique<MoviePlayer>();
  MoviePlayer& p = *movie->player;
  p.source = std::move(source);
  p.info = MovieSourceInfoOf(*p.source);
  // The player keeps a pointer into the movie, so it must not outlive it.
  p.loop = &movie->loop;
  movie->loop.store(loop == 1 ? 1 : 0);
  movie->alphaMask = mask ? 1 : 0;
  // The cast folds both limits into one test: -1 becomes 4294967295, which is above 1000, and so
  // plays at 1000.
  movie->volume = static_cast<uint32_t>(volume) > 1000u ? 1000 : volume;
  movie->durationMs = p.info.durationMs;
  movie->ops = &kMovieOperations;

  // With a mask the source frame is twice as high as the picture: a 640x960 frame gives a 640x480
  // node image.
  ImageObject* object = CreateImageObject(p.info.width, mask ? p.info.height / 2 : p.info.height, 0, 255);
  if (!object) return nullptr;
  object->image->format = mask ? kMovieAlphaImageFormat : kMovieImageFormat;
  movie->image = std::shared_ptr<ImageObject>(object, [](ImageObject* o) { FreeImageObject(&o); });

  // Audio is optional: when the buffer cannot be created the movie still opens and plays without
  // it.
  if (p.info.hasAudio && p.audio.Create(movie->volume)) p.audio.Play();
  // State and clock are set before the decode thread starts, so it cannot run against an unset
  // clock.
  movie->state.store(kMoviePlaying);
  p.SetClock(0, true, NowMs());
  p.StartThread();
  // The wait resets the frame event first: a frame decoded before it began is
  // seen through decodedAny instead.
  auto decoded = [&p]() -> uint32_t { return p.decodedAny.load() ? kWaitCallerHandle : 0; };
  // A timeout or another wake-up skips the fetch but still returns the movie; later fetches bring
  // the picture.
  if (WaitForEngineEvents(kWaitQuit | kWaitStateChanged, &p.firstFrame, kFirstFrameWaitMs, decoded) ==
      kWaitCallerHandle)
    FetchMovieFrame(*movie);
  return movie;
}

// Restarts from 0 whatever the state was, so it also serves a paused or stopped movie.
int MovieTexture_Start(MovieTexture& movie) {
  if (!movie.player) return 0;
  MoviePlayer& p = *movie.player;
  {
    std::lock_guard lock(OperationLock(movie));
    movie.state.store(kMoviePlaying);
    p.baseMs = 0;
    p.runStartMs = NowMs();
    p.running = true;
  }
  movie.position.store(0);
  p.RequestSeek(0);
  p.audio.Flush();
  p.audio.Play();
  return 1;
}

int MovieTexture_Stop(MovieTexture& movie) {
  if (!movie.player) return 0;
  MoviePlayer& p = *movie.player;
  {
    std::lock_guard lock(OperationLock(movie));
    // Already stopped counts as success, and neither the decoder nor the audio is disturbed again.
    if (movie.state.load() == kMovieStopped) return 1;
    movie.state.store(kMovieStopped);
    p.baseMs = 0;
    p.running = false;
  }
  movie.position.store(0);
  p.RequestSeek(0);
  p.audio.Pause();
  p.audio.Flush();
  return 1;
}

int MovieTexture_Pause(MovieTexture& movie) {
  if (!movie.player) return 0;
  MoviePlayer& p = *movie.player;
  {
    std::lock_guard lock(OperationLock(movie));
    if (movie.state.load() != kMoviePlaying) return 0;
    // The difference is taken modulo 2^32, so a run across the wrap of the millisecond clock still
    // counts right: from 0xFFFFFF00 to 0x00000100 is 512 ms, and a base of 2000 becomes 2512.
    p.baseMs += static_cast<int64_t>(static_cast<uint32_t>(NowMs() - p.runStartMs));
    p.running = false;
    movie.state.store(kMoviePaused);
  }
  p.audio.Pause();
  return 1;
}

int MovieTexture_Resume(MovieTexture& movie) {
  if (!movie.player) return 0;
  MoviePlayer& p = *movie.player;
  {
    std::lock_guard lock(OperationLock(movie));
    const int32_t state = movie.state.load();
    if (state != kMoviePaused && state != kMovieRestorePaused) return 0;
    // Only the run start moves. The base kept by the pause stays, so a movie paused at 3000 ms
    // goes on from 3000 however long it stood.
    p.runStartMs = NowMs();
    p.running = true;
    movie.state.store(kMoviePlaying);
  }
  p.audio.Play();
  return 1;
}

// A request to the decode thread: nothing here waits for it. The clock says
// the new position at once; the picture follows when its frame is decoded.
int MovieTexture_Seek(MovieTexture& movie, int64_t position100ns) {
  if (!movie.player) return 0;
  MoviePlayer& p = *movie.player;
  // Fractions of a millisecond are cut: 15009999 becomes 1500 ms, and the position is stored as
  // 15000000. The state is left alone, so a paused movie stays paused at the new place.
  const int64_t ms = position100ns < 0 ? 0 : position100ns / kHundredNsPerMs;
  {
    std::lock_guard lock(OperationLock(movie));
    p.baseMs = ms;
    p.runStartMs = NowMs();
  }
  {
    // A fetch already under way finishes first; otherwise it could overwrite the new position with
    // one worked out from the old clock.
    std::lock_guard lock(p.fetchMutex);
    p.shownLoopOffsetMs = 0;
    movie.position.store(ms * kHundredNsPerMs);
  }
  p.RequestSeek(ms);
  p.audio.Flush(ms);
  return 1;
}

bool ResumeRestoredMovie(MovieTexture& movie, uint32_t waitMs) {
  // A movie paused by MovieTexture_Pause is left paused; only the restore state is resumed here.
  if (!movie.player || movie.state.load() != kMovieRestorePaused) return false;
  MoviePlayer& p = *movie.player;
  if (!MovieTexture_Resume(movie)) return false;
  // Frames decoded while the movie stood paused are in the pool already, and
  // at the end of the stream none will come. The frame event also tells of a
  // frame decoded before the last seek and dropped: the pool is what counts.
  auto ready = [&p]() -> uint32_t {
    std::lock_guard lock(p.poolMutex);
    return !p.frames.empty() || p.ended ? uint32_t{kWaitCallerHandle} : 0u;
  };
  const uint32_t start = NowMs();
  for (;;) {
    // Reset comes before the look at the pool: a frame arriving in between is either seen there or
    // sets the event again, so no wake-up is lost.
    p.firstFrame.Reset();
    if (ready()) break;
    const uint32_t elapsed = ElapsedSince(start);
    if (elapsed >= waitMs || Quitting()) return false;
    // Each round waits only for what is left: with waitMs 1000 and 300 ms gone, 700.
    WaitForEngineEvents(kWaitQuit, &p.firstFrame, waitMs - elapsed, ready);
  }
  FetchMovieFrame(movie);
  return true;
}

void SetMovieAudioAttenuation(MovieTexture& movie, int32_t attenuation) {
  if (movie.player) movie.player->audio.SetAttenuation(attenuation);
}

int32_t MovieAudioAttenuation(MovieTexture& movie) {
  return movie.player ? movie.player->audio.Attenuation() : kSilentAttenuation;
}

// This is the value last stored by a fetch, seek, start or stop, not a reading of the clock, so it
// stands still between fetches.
int64_t MovieTexture_Position(MovieTexture& movie) { return movie.position.load() / kHundredNsPerMs; }

// Drops one handle only; the movie plays on while another copy exists.
void MovieTexture_Release(std::shared_ptr<MovieTexture>& slot) { slot.reset(); }

int FetchMovieFrame(MovieTexture& movie) {
  if (!movie.player || !movie.image || !movie.image->image) return 0;
  MoviePlayer& p = *movie.player;
  // Held to the end, so fetches run one at a time and a seek cannot slip in between the clock
  // reading and the stored position.
  std::lock_guard fetch(p.fetchMutex);
  const uint32_t now = NowMs();
  movie.timeStamp.store(now);
  const int64_t t = p.PlayTimeMs(now);
  PooledFrame shown;
  bool atEnd = false, took = false;
  {
    std::lock_guard lock(p.poolMutex);
    // Late frames are skipped, not shown in turn: with frames at 0, 40, 80 and 120 and t at 85,
    // the first two are freed, 80 is kept and 120 stays in the pool.
    while (!p.frames.empty() && p.frames.front().timeMs <= t) {
      Av().av_frame_free(&shown.frame);
      shown = p.frames.front();
      p.frames.pop_front();
      took = true;
    }
    // All three must hold, so the last frame keeps its full time on screen before the end is acted
    // on.
    atEnd = p.ended && p.frames.empty() && t >= p.endTimeMs;
  }
  if (took) p.poolChanged.notify_all();

  const int32_t state = movie.state.load();
  int converted = 0;
  // A stopped movie still takes due frames out of the pool, but its image and position stay as
  // they are.
  if (shown.frame && state != kMovieStopped) {
    converted = ConvertMovieFrame(p, shown.frame, *movie.image->image, movie.alphaMask == 1) ? 1 : 0;
    p.shownLoopOffsetMs = shown.loopOffsetMs;
  }
  Av().av_frame_free(&shown.frame);
  if (state != kMovieStopped) {
    // The clock runs on across loops while the position is within the movie: t 12500 with an
    // offset of 10000 gives 2500 ms.
    const int64_t ms = t - p.shownLoopOffsetMs;
    movie.position.store((ms < 0 ? 0 : ms) * kHundredNsPerMs);
  }

  // A movie paused at its end gets here only once it is playing again.
  if (atEnd && state == kMoviePlaying) {
    if (movie.loop.load() == 1) {
      const int64_t loopMs = movie.loopPosition / kHundredNsPerMs;
      p.SetClock(loopMs, true, now);
      p.shownLoopOffsetMs = 0;
      movie.position.store(loopMs * kHundredNsPerMs);
      p.RequestSeek(loopMs);
      p.audio.Flush(loopMs);
    } else {
      // The state is checked again under the lock because a stop or pause may have come since it
      // was read above. The clock mutex is taken inside the fetch mutex here; taking them nested
      // the other way round could deadlock.
      std::lock_guard lock(OperationLock(movie));
      if (movie.state.load() == kMoviePlaying) {
        p.baseMs = t;
        p.running = false;
        movie.state.store(kMovieStopped);
      }
      p.audio.Pause();
    }
  }
  return converted;
}

bool MovieDecoderIdle(MovieTexture& movie) {
  if (!movie.player) return true;
  std::lock_guard lock(movie.player->poolMutex);
  return movie.player->frames.size() >= kMoviePoolFrames || movie.player->ended;
}

uint32_t MovieAudioQueuedBytes(MovieTexture& movie) {
  return movie.player ? movie.player->audio.QueuedBytes() : 0;
}

}  // namespace orv
