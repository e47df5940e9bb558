// Sound channels played into the in-memory sink: the test pulls the mixer in
// small steps and, after each, lets the streaming threads catch up (each is
// back in its wait with nothing pending, or has ended), so that the output is
// the same on every run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/direct_sound.h"
#include "media/sound_channel.h"
#include "support/engine_fixture.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {

class SoundTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file into the game folder.
  void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
  // A 44100 Hz 16-bit stereo WAVE of the samples, written as name.
  void WriteWave(const std::string& name, const std::vector<int16_t>& samples, const WaveSpec& wave = {}) {
    Write(name, MakeWave(SampleBytes(samples), wave));
  }

  // Pulls frames of output in steps of 10 ms, settling the channels after each.
  std::vector<int16_t> Pull(uint32_t frames);
  std::vector<int16_t> PullMs(uint32_t ms) { return Pull(ms * 441 / 10); }
  // Waits until every listed channel's thread waits with nothing pending or has ended.
  void Settle();

  std::vector<std::shared_ptr<SoundChannel>> channels_;  // settled by Pull

 private:
  TempGameDir dir_;
};

// True when frames [from, from + count) of out are all zero.
bool SilentFrames(const std::vector<int16_t>& out, size_t from, size_t count);
// The first frame at or after from that is not silent (out.size() / 2 if none).
size_t FirstSoundFrame(const std::vector<int16_t>& out, size_t from = 0);

}  // namespace orv::test
