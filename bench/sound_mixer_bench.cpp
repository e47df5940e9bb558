// What the mixer costs per second of output: eight looping buffers at rates
// other than the output's (so every one is resampled), in the usual formats.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/sound_mixer.h"

namespace {

using namespace orv;

PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) {
  PcmFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

void BM_MixEightResampledChannels(benchmark::State& state) {
  Mixer mixer;
  const PcmFormat formats[8] = {Format(22050, 2, 16), Format(48000, 2, 16), Format(32000, 1, 16),
                                Format(11025, 1, 8),  Format(22050, 1, 8),  Format(48000, 1, 16),
                                Format(24000, 2, 16), Format(16000, 2, 8)};
  std::vector<std::shared_ptr<SoundBuffer>> buffers;
  uint32_t seed = 1;
  for (const PcmFormat& f : formats) {
    uint32_t bytes = f.avgBytesPerSec / 2;  // half a second
    bytes -= bytes % f.blockAlign;
    auto b = mixer.CreateBuffer(f, bytes, kControlPan | kControlFrequency);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    b->Lock(0, bytes, &p1, &n1, &p2, &n2);
    for (uint32_t i = 0; i < n1; ++i) p1[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-600);
    b->SetPan(300);
    b->Play(true);
    buffers.push_back(b);
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // One second of output in the device's usual pulls of 1024 frames.
    for (uint32_t done = 0; done < kMixRate; done += 1024) {
      mixer.Render(out.data(), 1024);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel("per second of output");
}
BENCHMARK(BM_MixEightResampledChannels)->Unit(benchmark::kMillisecond);

}  // namespace
