#include <algorithm>
#include <cstdio>

#include "sound_test_fixture.h"

namespace orv::test {
namespace {

class SoundDecoderTest : public SoundTest {
 protected:
  // Opens name as the channel's stream and runs one opener on it.
  int Open(SoundChannel& ch, const std::string& name, int (*opener)(SoundChannel&)) {
    ch.stream.Release();
    if (!OpenFileStream(ch.stream, name) || !ch.stream.Open()) return -1;
    return opener(ch);
  }
};

TEST_F(SoundDecoderTest, WaveFilesAcceptedAndRefused) {
  const std::vector<uint8_t> data = SampleBytes(PatternSamples(1000));
  struct Case {
    const char* name;
    WaveSpec wave;
    int accepted;
    int16_t formatFlag;
  } cases[] = {
      {"plain", {}, 1, 1},
      {"LIST chunk before an 18-byte format chunk", {.formatSize = 18, .listBeforeFormat = true}, 1, 1},
      {"8-bit mono 22050", {.channels = 1, .rate = 22050, .bits = 8}, 1, 1},
      {"extensible", {.formatTag = 0xFFFE, .formatSize = 40}, 0, -2},
      {"compressed", {.formatTag = 2}, 0, 0},
      {"not RIFF", {.riff = "RIFX"}, 0, 0},
      {"bad block align", {.blockAlign = 3}, 0, 0},
      {"bad average rate", {.avgBytes = 1000}, 0, 0},
      {"under 1000 bytes a second", {.channels = 1, .rate = 900, .bits = 8}, 0, 0},
      {"24-bit", {.bits = 24}, 0, 0},
      {"three channels", {.channels = 3}, 0, 0},
      {"format chunk under 16 bytes", {.formatSize = 14}, 0, 0},
      {"data before format", {.dataBeforeFormat = true}, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "w" + std::to_string(n++) + ".wav";
    Write(name, MakeWave(data, c.wave));
    SoundChannel ch;
    EXPECT_EQ(Open(ch, name, OpenWaveStream), c.accepted) << c.name;
    EXPECT_EQ(ch.formatFlag, c.formatFlag) << c.name;
    if (c.accepted) {
      EXPECT_EQ(ch.dataLength, data.size()) << c.name;
      EXPECT_EQ(ch.format.samplesPerSec, c.wave.rate);
      std::vector<uint8_t> first(16);
      ASSERT_EQ(ch.decoder->seek(ch, ch.dataStart), 1);
      ASSERT_EQ(ch.decoder->read(ch, first.data(), 16), 16u);
      EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin())) << c.name;
    }
  }
}

TEST_F(SoundDecoderTest, WaveDataPastTheEndIsCutToWholeFramesPresent) {
  const std::vector<int16_t> src = PatternSamples(1000);
  std::string file = MakeWave(SampleBytes(src), {.declaredDataLength = 0x7FFFFFF0});
  file.resize(file.size() - 3);  // the last frame is cut short
  Write("t.wav", file);
  SoundChannel ch;
  ASSERT_EQ(Open(ch, "t.wav", OpenWaveStream), 1);
  EXPECT_EQ(ch.dataLength, 999u * 4);
  // A chunk size that runs past the file is refused before the data.
  std::string bad = MakeWave(SampleBytes(src), {.listBeforeFormat = true});
  bad[16] = '\xF0';
  bad[19] = '\x7F';
  Write("bad.wav", bad);
  SoundChannel other;
  EXPECT_EQ(Open(other, "bad.wav", OpenWaveStream), 0);

  // Played, the truncated sound is heard whole and then ends.
  auto played = CreateSoundChannel("SE", "t.wav");
  ASSERT_TRUE(played);
  channels_ = {played};
  ASSERT_EQ(PlaySoundChannel(played.get()), 1);
  std::vector<int16_t> out = Pull(20000);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 999 * 2, src.begin()));
  EXPECT_TRUE(SilentFrames(out, 999, 20000 - 999));
  EXPECT_EQ(played->state.load(), kSoundStopped);
}

TEST_F(SoundDecoderTest, OggVorbisDecodesToItsLengthAndFormat) {
  struct Case {
    uint32_t channels, rate, frames;
  } cases[] = {{2, 44100, 22050}, {1, 22050, 5000}};
  for (const Case& c : cases) {
    std::vector<int16_t> tone = ToneSamples(c.frames, c.channels, c.rate, 440, 12000);
    Write("t.ogg", MakeOgg(tone, c.channels, c.rate));
    SoundChannel ch;
    ASSERT_EQ(Open(ch, "t.ogg", OpenVorbisStream), 1);
    EXPECT_EQ(ch.format.channels, c.channels);
    EXPECT_EQ(ch.format.samplesPerSec, c.rate);
    EXPECT_EQ(ch.format.bitsPerSample, 16);
    EXPECT_EQ(ch.dataStart, 0u);
    EXPECT_EQ(ch.dataLength, c.frames * c.channels * 2);
    std::vector<int16_t> decoded(tone.size());
    uint32_t got = ch.decoder->read(ch, reinterpret_cast<uint8_t*>(decoded.data()), ch.dataLength);
    EXPECT_EQ(got, ch.dataLength);
    // Lossy, but the tone is there: compare the loudness, not the samples.
    double energy = 0, reference = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
      energy += double(decoded[i]) * decoded[i];
      reference += double(tone[i]) * tone[i];
    }
    EXPECT_NEAR(energy / reference, 1.0, 0.1);
    // Seeking by bytes lands on the frame.
    ASSERT_EQ(ch.decoder->seek(ch, 1000 * ch.format.blockAlign), 1);
    int16_t frame[2];
    ch.decoder->read(ch, reinterpret_cast<uint8_t*>(frame), ch.format.blockAlign);
    EXPECT_EQ(frame[0], decoded[1000 * c.channels]);
    // Not a WAVE.
    SoundChannel asWave;
    EXPECT_EQ(Open(asWave, "t.ogg", OpenWaveStream), 0);
  }
}

// A file damaged in its middle plays past the damage: the pages hit are lost,
// the rest of the sound is decoded.
TEST_F(SoundDecoderTest, OggDamagedInTheMiddlePlaysPastTheHole) {
  const std::vector<int16_t> tone = ToneSamples(88200, 2, 44100, 440, 12000);
  std::vector<int16_t> sound = PatternSamples(88200);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(sound[i] / 4 + tone[i]);
  std::string file = MakeOgg(sound, 2, 44100);
  std::vector<size_t> pages;
  for (size_t at = file.find("OggS"); at != std::string::npos; at = file.find("OggS", at + 4)) pages.push_back(at);
  ASSERT_GT(pages.size(), 8u);
  const size_t page = pages[pages.size() / 2];
  for (size_t i = page + 40; i < page + 240; ++i) file[i] = char(i * 37 + 11);  // the page fails its check
  Write("t.ogg", file);
  SoundChannel ch;
  ASSERT_EQ(Open(ch, "t.ogg", OpenVorbisStream), 1);
  std::vector<int16_t> decoded(sound.size());
  const uint32_t got = ch.decoder->read(ch, reinterpret_cast<uint8_t*>(decoded.data()),
                                        std::min<uint32_t>(ch.dataLength, uint32_t(sound.size() * 2)));
  EXPECT_GT(got, 88200u * 4 * 3 / 4) << "decoding stopped at the hole";
  // The last quarter second decoded is as loud as the sound.
  double energy = 0, reference = 0;
  const size_t last = got / 2;
  for (size_t i = last - 22050; i < last; ++i) {
    energy += double(decoded[i]) * decoded[i];
    reference += double(sound[i]) * sound[i];
  }
  EXPECT_NEAR(energy / reference, 1.0, 0.25);
}

TEST_F(SoundDecoderTest, OggRefusals) {
  // Two links that differ in rate: the buffer's format could not follow.
  Write("chained.ogg", MakeOgg(ToneSamples(4000, 2, 44100, 440, 8000), 2, 44100) +
                           MakeOgg(ToneSamples(4000, 2, 22050, 440, 8000), 2, 22050));
  SoundChannel chained;
  EXPECT_EQ(Open(chained, "chained.ogg", OpenVorbisStream), 0);
  EXPECT_FALSE(chained.decoderState);
  // Same links are one sound.
  Write("same.ogg", MakeOgg(ToneSamples(4000, 2, 44100, 440, 8000), 2, 44100) +
                        MakeOgg(ToneSamples(3000, 2, 44100, 440, 8000), 2, 44100));
  SoundChannel same;
  EXPECT_EQ(Open(same, "same.ogg", OpenVorbisStream), 1);
  EXPECT_EQ(same.dataLength, 7000u * 4);
  // Three channels.
  Write("three.ogg", MakeOgg(ToneSamples(2000, 3, 44100, 440, 8000), 3, 44100));
  SoundChannel three;
  EXPECT_EQ(Open(three, "three.ogg", OpenVorbisStream), 0);
}

// A stream that cannot seek (as a pipe would be).
int NoSeek(FileStream&, int32_t, int) { return -1; }

TEST_F(SoundDecoderTest, NonSeekableOggIsRefusedAndTheWaveReaderTried) {
  Write("t.ogg", MakeOgg(ToneSamples(4000, 2, 44100, 440, 8000), 2, 44100));
  SoundChannel ch;
  ASSERT_TRUE(OpenFileStream(ch.stream, "t.ogg") && ch.stream.Open());
  FileStreamOps ops = *ch.stream.ops;
  ops.seek = NoSeek;
  ch.stream.ops = &ops;
  ch.kind = kSoundTypeSe;
  EXPECT_EQ(OpenVorbisStream(ch), 0);
  EXPECT_FALSE(ch.decoderState);
  EXPECT_EQ(CreateSoundBuffer(ch), 0);  // then the WAVE reader, which refuses it too
  EXPECT_EQ(ch.formatFlag, 0);
  EXPECT_FALSE(ch.buffer);
}

}  // namespace
}  // namespace orv::test
