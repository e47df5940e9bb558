// The effects a sound channel can carry: echo, chorus, the Waves-style reverb
// and the I3DL2 reverb with its 30 environment presets. One effect per
// channel; the next one replaces it and the channel's release removes it.
// Every setter stops the channel first and answers like the platform's effect
// interface did: kEffectOk, or kEffectFail (also when a parameter lies outside
// its range: the effect then stays on the channel with its default parameters).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

struct SoundChannel;

constexpr int32_t kEffectOk = 0;                          // S_OK
constexpr int32_t kEffectFail = int32_t(0x80004005u);     // E_FAIL

// The parameter block of the SoundEffect command (88 bytes, copied whole).
struct SoundEffectParams {
  int32_t wetDryMix = 0;
  int32_t feedback = 0;
  int32_t leftDelay = 0;
  int32_t rightDelay = 0;
  int32_t depth = 0;
  int32_t delay = 0;
  std::array<char, 64> name{};  // effect or preset name, zero-terminated

  std::string_view Name() const;
  // Stores at most 63 bytes of name (cut on a character boundary).
  void SetName(std::string_view text);
};
static_assert(sizeof(SoundEffectParams) == 88);

int32_t ApplyWavesReverb(SoundChannel& channel);
int32_t ApplyChorus(SoundChannel& channel);
int32_t ApplyEcho(SoundChannel& channel);
int32_t ApplyI3dl2Reverb(SoundChannel& channel);

// Copies params into the channel and applies the effect its name selects:
// "Chorus", "Echo", "WavesReverb" (exact), any other name the I3DL2 reverb
// with that preset.
int32_t SetSoundChannelEffect(SoundChannel& channel, const SoundEffectParams& params);

// The preset of an I3DL2 environment name (exact, case-sensitive): 0..29,
// 0 for an unknown name.
int I3dl2PresetIndex(std::string_view name);

}  // namespace orv
