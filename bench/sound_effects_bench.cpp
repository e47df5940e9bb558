// What each effect costs per second of stereo output: one second of noise run
// through the effect in the device's usual pulls of 1024 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "media/effect_dsp.h"
#include "media/sound_effects.h"

namespace {

using namespace orv;

// The effect arrives built and configured, so its setup is not timed, and it is not reset between
// iterations.
void RunSecond(benchmark::State& state, BufferEffect& effect) {
  std::vector<double> noise(2 * kMixRate);
  uint32_t seed = 1;
  // The upper 16 bits of the wrapping 32-bit seed are taken as a signed sample: seed 1 becomes
  // 1103527590, which gives 16838. The fixed start feeds every effect the same noise.
  for (double& s : noise) s = int16_t((seed = seed * 1103515245u + 12345u) >> 16);
  std::vector<double> block(2 * 1024);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kMixRate; done += 1024) {
      // The last pull takes only what is left: a rate of 44100 would give 43 full pulls and one of
      // 68 frames.
      const uint32_t n = std::min<uint32_t>(1024, kMixRate - done);
      // Process gets the block itself, so a fresh copy keeps the noise intact; offsets are doubled
      // because a frame is two samples.
      std::copy(noise.begin() + 2 * done, noise.begin() + 2 * (done + n), block.begin());
      effect.Process(block.data(), n);
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetLabel("per second of stereo output");
}

void BM_Echo(benchmark::State& state) {
  EchoEffect echo;
  echo.SetParams({.wetDry = 50, .feedback = 50, .leftDelayMs = 300, .rightDelayMs = 450});
  RunSecond(state, echo);
}
BENCHMARK(BM_Echo)->Unit(benchmark::kMillisecond);

void BM_Chorus(benchmark::State& state) {
  ChorusEffect chorus;
  chorus.SetParams({.wetDry = 50, .depth = 10, .feedback = 25, .frequencyHz = 1.3, .delayMs = 16});
  RunSecond(state, chorus);
}
BENCHMARK(BM_Chorus)->Unit(benchmark::kMillisecond);

void BM_WavesReverb(benchmark::State& state) {
  WavesReverbEffect reverb;
  reverb.SetParams({.inGainDb = 0, .reverbMixDb = 0, .reverbTimeMs = 1000, .hfRatio = 0.001});
  RunSecond(state, reverb);
}
BENCHMARK(BM_WavesReverb)->Unit(benchmark::kMillisecond);

void BM_I3dl2Reverb(benchmark::State& state) {
  I3dl2ReverbEffect reverb;
  reverb.SetQuality(3);
  reverb.SetPreset(I3dl2PresetIndex("CONCERTHALL"));
  RunSecond(state, reverb);
}
BENCHMARK(BM_I3dl2Reverb)->Unit(benchmark::kMillisecond);

}  // namespace
