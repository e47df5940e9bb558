// Movies the tests write themselves with the ffmpeg libraries: solid colour
// frames (a distinct colour per frame), optionally a mask half, optionally a
// PCM tone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// The tone is written in pieces of this many samples at this rate.
inline constexpr int kMovieToneRate = 22050;
inline constexpr int kMovieToneChunk = 1024;

struct MovieRecipe {
  enum Codec { kLossless, kMpeg4 };
  int width = 64, height = 48;
  int fps = 10;
  int frames = 10;
  Codec codec = kLossless;  // FFV1 (B,G,R) or MPEG-4 part 2 (YUV 4:2:0)
  // The picture of frame n at x, y as 0xRRGGBB; default: FixtureColour(n).
  std::function<uint32_t(int n, int x, int y)> pixel;
  bool withVideo = true;
  bool tone = false;  // a 440 Hz sine in mono 22050 Hz 16-bit PCM over the whole length
  int16_t toneAmplitude = 8000;
  // When not empty, only the pieces of the tone that begin inside one of
  // these [from, to) spans (ms) are written, each at its own time: the rest
  // of the sound is missing, as packets lost to damage are.
  std::vector<std::pair<int, int>> toneKeptMs;
};

// The colour of frame n of the fixtures (0xRRGGBB), all distinct for n < 64
// and far apart in every channel from their neighbours.
uint32_t FixtureColour(int n);

// Writes the movie (Matroska) to path; false when the libraries refused.
bool WriteMovie(const std::string& path, const MovieRecipe& recipe);

}  // namespace orv::test
