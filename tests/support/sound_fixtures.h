// Sound files that tests write: RIFF WAVE by hand (with the chunks a test asks
// for) and Ogg Vorbis through libvorbisenc, and test tones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct WaveSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int32_t blockAlign = -1;      // -1: channels x bits / 8
  int32_t avgBytes = -1;        // -1: rate x block align
  uint32_t formatSize = 16;     // 18 adds the extra-size word
  bool listBeforeFormat = false;
  bool dataBeforeFormat = false;
  int64_t declaredDataLength = -1;  // -1: the bytes given
  const char* riff = "RIFF";
};

// A WAVE file around the given sample bytes.
std::string MakeWave(const std::vector<uint8_t>& data, const WaveSpec& wave = {});
// Little-endian bytes of 16-bit samples.
std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples);
// frames stereo frames, every sample non-zero and different from its
// neighbours, so that any lost, repeated or moved sample shows.
std::vector<int16_t> PatternSamples(uint32_t frames, uint32_t channels = 2, uint32_t seed = 1);
// A sine tone of 16-bit samples.
std::vector<int16_t> ToneSamples(uint32_t frames, uint32_t channels, uint32_t rate, double hz, double amplitude);
// An Ogg Vorbis file (quality 0.4) of interleaved 16-bit samples.
std::string MakeOgg(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate);

}  // namespace orv::test
