// Inside a movie texture: the decode thread with its pool of decoded frames,
// the movie clock, the audio writer and the frame conversion. Shared by the
// texture's operations, the frame fetch and the full-window movie.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/movie_source.h"
#include "platform/event.h"

struct AVFrame;
struct SwsContext;

namespace orv {

struct Image;
class SoundBuffer;

// Frames decoded ahead: at most this many wait in the pool.
inline constexpr size_t kMoviePoolFrames = 3;

// Movie audio into the mixer: a ring the decode thread keeps filled ahead of
// the play cursor. What has not reached the ring waits in a queue that keeps
// only the newest two seconds, so a device that does not pull (or a paused
// mixer) never holds the pictures back. Each piece is placed by its time on
// the movie's play line, not after the piece before: a gap (packets lost to
// damage) is filled with silence, a piece that would come late loses its
// late part, so that the sound keeps step with the picture.
class MovieAudio {
 public:
  ~MovieAudio();
  // A ring in the mixer at the volume's attenuation; false without a sound device.
  bool Create(int32_t volume);
  bool active() const { return buffer_ != nullptr; }
  // A piece of 44100 Hz 16-bit stereo due at timeMs on the play line (-1:
  // unknown, right after the piece before).
  void Queue(const uint8_t* bytes, size_t count, int64_t timeMs = -1);
  // Writes what is queued into the ring and silences the stale rest of it.
  void Service();
  // Drops what is queued and silences the ring; what is queued next is heard
  // from the play cursor on, as the play line's time playLineMs.
  void Flush(int64_t playLineMs = 0);
  void Play();
  void Pause();
  // The ring's attenuation (hundredths of a decibel; -10000 silent).
  void SetAttenuation(int32_t attenuation);
  int32_t Attenuation();
  uint32_t QueuedBytes();

 private:
  std::mutex mutex_;
  std::shared_ptr<SoundBuffer> buffer_;
  std::deque<uint8_t> queue_;
  uint64_t written_ = 0;  // bytes put into the ring since it was made
  int64_t queueEndFrame_ = 0;  // the play line's frame at which the queue's end is heard
  bool playing_ = false;
};

struct PooledFrame {
  AVFrame* frame = nullptr;
  int64_t timeMs = 0;        // on the play line (loops add up)
  int64_t loopOffsetMs = 0;  // play line minus movie position
};

struct MoviePlayer {
  std::shared_ptr<MovieSource> source;
  MovieSourceInfo info;
  const std::atomic<int32_t>* loop = nullptr;  // the texture's loop word
  int64_t loopPositionMs = 0;

  // The pool and the requests to the decode thread.
  std::mutex poolMutex;
  std::condition_variable poolChanged;
  std::deque<PooledFrame> frames;
  uint32_t requestGeneration = 0;  // bumped by every seek request
  int64_t seekTargetMs = 0;
  bool ended = false;  // the stream ran out (for this generation)
  int64_t endTimeMs = 0;
  bool stopping = false;
  Event firstFrame{EventKind::kManualReset, false};
  std::atomic<bool> decodedAny{false};  // set before firstFrame, which a wait may have reset

  // The movie clock.
  std::mutex clockMutex;
  bool running = false;
  uint32_t runStartMs = 0;
  int64_t baseMs = 0;

  // The conversion (the frame fetch's lock).
  std::mutex fetchMutex;
  SwsContext* scaler = nullptr;
  std::vector<uint32_t> scratch;  // the whole frame, in alpha-mask mode
  int64_t shownLoopOffsetMs = 0;

  MovieAudio audio;
  std::thread thread;

  MoviePlayer() = default;
  ~MoviePlayer();  // stops and joins the thread, frees the pool
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  void StartThread();
  void StopThread();
  // The play line now: frozen while not running.
  int64_t PlayTimeMs(uint32_t now);
  // Clock control: set the play line to ms (running or not).
  void SetClock(int64_t ms, bool run, uint32_t now);
  // Asks the decode thread to go to ms; the pool is emptied at once.
  void RequestSeek(int64_t ms);
};

// Converts a decoded frame into the target image (the frame's size, or half
// its height in alpha-mask mode): opaque pixels, or the colour of the upper
// half with the green of the lower half as alpha. Every pixel of every row.
bool ConvertMovieFrame(MoviePlayer& player, const AVFrame* frame, Image& target, bool alphaMask);
// The libswscale flags of that conversion.
extern const int kMovieScaleFlags;

}  // namespace orv
