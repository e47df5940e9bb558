// The decoding side of a movie: the container read through one of the engine's
// file streams (a custom AVIOContext, so a movie can reach no other file and
// no network address), the video decoder and the decoder of the first audio
// stream. The source hands out decoded video frames in their own pixel format
// and audio resampled to the mixer's 44100 Hz 16-bit stereo.
//
//   auto source = OpenMovieSource("movie/op.mkv", true);
//   MovieSourceOutput out;
//   while (ReadMovieSource(*source, out) != MovieRead::kEnd) { ... }
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct AVFrame;

namespace orv {

// Frame sizes a movie may have.
inline constexpr int kMovieMaxSide = 4096;

struct MovieSource;

struct MovieSourceInfo {
  int width = 0, height = 0;
  int64_t durationMs = 0;     // 0 when the container does not tell
  int64_t frameDurationMs = 0;  // from the frame rate; 0 when unknown
  bool hasAudio = false;
};

enum class MovieRead { kVideo, kAudio, kEnd, kError };

struct MovieSourceOutput {
  AVFrame* frame = nullptr;       // kVideo: a decoded frame of the source's size (owned by the output)
  int64_t timeMs = 0;             // kVideo, kAudio: presentation time from the movie's start (audio: -1 none)
  std::vector<uint8_t> audio;     // kAudio: 44100 Hz signed 16-bit stereo
  MovieSourceOutput();
  ~MovieSourceOutput();
  MovieSourceOutput(const MovieSourceOutput&) = delete;
  MovieSourceOutput& operator=(const MovieSourceOutput&) = delete;
};

// Opens the file through a file stream; null when it cannot be read, has no
// video stream, no decoder for it, or a frame size outside 1..4096 (minHeight
// rows at least). With wantAudio the first audio stream is decoded as well.
std::shared_ptr<MovieSource> OpenMovieSource(std::string_view path, bool wantAudio, int minHeight = 1);
const MovieSourceInfo& MovieSourceInfoOf(const MovieSource& source);

// Decodes until a video frame or a piece of audio is ready. Damaged packets
// and frames of another size are skipped; kEnd once everything was drained.
MovieRead ReadMovieSource(MovieSource& source, MovieSourceOutput& out);

// Seeks to the key frame at or before ms and empties the decoders.
bool SeekMovieSource(MovieSource& source, int64_t ms);

}  // namespace orv
