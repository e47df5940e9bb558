// Movie textures: a movie playing into the image of a scene node. One decode
// thread per movie reads ahead into a pool of three decoded frames; the frame
// pump converts the latest frame that is due into the node image, straight
// into its rows. The movie clock is the engine clock from Run, less the time
// spent paused; the first audio stream plays through the mixer.
//
//   std::shared_ptr<MovieTexture> movie = OpenMovieTexture("movie/op.mkv", 1, 0, 1000);
//   ... each frame: if (FetchMovieFrame(*movie)) redraw the node;
//   movie->ops->pause(*movie);
//   movie.reset();   // the last handle releases: the thread is joined first
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace orv {

struct ImageObject;
struct MovieTexture;
struct MoviePlayer;

// The state word.
enum : int32_t {
  kMovieStopped = 0,
  kMoviePlaying = 1,
  kMoviePaused = 256,
  kMovieRestorePaused = 4096,  // paused with the scene's media, or by a restore
};

// Node image format words.
inline constexpr uint16_t kMovieImageFormat = 22;
inline constexpr uint16_t kMovieAlphaImageFormat = 278;

// The seven operations, in the record's order. Start, Stop, Pause, Resume and
// Seek return 1 or 0; Position gives ms; Release clears the slot.
struct MovieOperations {
  int (*start)(MovieTexture& movie);
  int (*stop)(MovieTexture& movie);
  int (*pause)(MovieTexture& movie);
  int (*resume)(MovieTexture& movie);
  int (*seek)(MovieTexture& movie, int64_t position100ns);
  int64_t (*position)(MovieTexture& movie);
  void (*release)(std::shared_ptr<MovieTexture>& slot);
};

struct MovieTexture {
  const void* ownerNode = nullptr;
  std::atomic<int32_t> state{kMovieStopped};
  std::atomic<int32_t> loop{0};
  int32_t alphaMask = 0;
  std::atomic<uint32_t> timeStamp{0};  // clock of the last fetch
  int32_t volume = 1000;
  int64_t durationMs = 0;
  int64_t loopPosition = 0;                // 100-ns units: where a looping movie restarts
  std::atomic<int64_t> position{0};        // 100-ns units: the last known position
  std::shared_ptr<ImageObject> image;      // the node image (frame size; half the height with a mask)
  const MovieOperations* ops = nullptr;
  std::unique_ptr<MoviePlayer> player;

  MovieTexture();
  ~MovieTexture();  // stops and joins the decode thread before anything goes
  MovieTexture(const MovieTexture&) = delete;
  MovieTexture& operator=(const MovieTexture&) = delete;
};

// Opens a movie playing into a new node image: loop and alphaMask count only
// as 1; the volume is limited to 1000 as an unsigned number (so a negative one
// plays at 1000). Waits up to 1000 ms (engine clock) for the first frame and
// converts it. Null when the file cannot be played.
std::shared_ptr<MovieTexture> OpenMovieTexture(std::string_view name, int32_t loop, int32_t alphaMask,
                                               int32_t volume);

// The operations one by one.
int MovieTexture_Start(MovieTexture& movie);
int MovieTexture_Stop(MovieTexture& movie);
int MovieTexture_Pause(MovieTexture& movie);
int MovieTexture_Resume(MovieTexture& movie);
int MovieTexture_Seek(MovieTexture& movie, int64_t position100ns);
int64_t MovieTexture_Position(MovieTexture& movie);
void MovieTexture_Release(std::shared_ptr<MovieTexture>& slot);

// Converts the latest frame that is due into the node image (never waits) and
// acts on the end of the stream: a looping movie restarts at its loop position,
// another stops (state 0) and keeps its last frame. 1 when a new frame was
// converted, else 0.
int FetchMovieFrame(MovieTexture& movie);

// After a load: resumes a movie paused for the restore and waits up to waitMs
// (engine clock; a quit ends it) until a frame of its place is decoded, then
// fetches it into the node image. False when no frame came in time: the movie
// plays on all the same and its picture follows when the frames do.
bool ResumeRestoredMovie(MovieTexture& movie, uint32_t waitMs);

// The movie's audio at an attenuation (-10000 silences it, as a restore does
// until the scene is back), and the attenuation it is at (-10000 without
// audio).
void SetMovieAudioAttenuation(MovieTexture& movie, int32_t attenuation);
int32_t MovieAudioAttenuation(MovieTexture& movie);

// True when the decode thread has nothing to do but wait: its pool is full,
// or the stream has ended. For tests that step the clock by hand.
bool MovieDecoderIdle(MovieTexture& movie);

// Bytes of movie audio queued in the mixer ahead of its play cursor (0 without
// audio): for tests that pull the mixer by hand.
uint32_t MovieAudioQueuedBytes(MovieTexture& movie);

}  // namespace orv
