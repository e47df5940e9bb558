/*
 * Builds sound effects and puts them on a channel's mixer buffer. SetSoundChannelEffect stores the
 * parameters in the channel and picks an effect by name; the Apply functions read them back from
 * there, so they can also be called alone to rebuild an effect from stored values. All of them end
 * in PutEffect, which stops the channel first, so it has to be played again afterwards.
 */
#include "media/sound_effects.h"

#include <cstring>
#include <memory>

#include "media/effect_dsp.h"
#include "media/sound_channel.h"
#include "platform/cp932.h"

namespace orv {

// The length is bounded by the array, so a name that fills it without a terminator is still read
// correctly.
std::string_view SoundEffectParams::Name() const { return std::string_view(name.data(), strnlen(name.data(), name.size())); }

void SoundEffectParams::SetName(std::string_view text) {
  name.fill(0);
  // One byte is kept for the terminating zero, and the cut never splits a double-byte character.
  std::string_view cut = CutOnCharBoundary(text, name.size() - 1);
  std::memcpy(name.data(), cut.data(), cut.size());
}

namespace {

// Stops the channel and puts effect on its buffer, with its parameters set
// (paramsOk false: the effect keeps its defaults and the setter fails).
int32_t PutEffect(SoundChannel& ch, std::shared_ptr<BufferEffect> effect, bool paramsOk) {
  StopSoundChannel(&ch);
  // When the buffer refuses the effect, hasEffect keeps its old value but the channel is already
  // stopped.
  if (!ch.buffer || !ch.buffer->SetEffect(std::move(effect))) return kEffectFail;
  ch.hasEffect = true;
  return paramsOk ? kEffectOk : kEffectFail;
}

// A new effect of type Effect with the given parameters, put on the channel.
template <typename Effect>
int32_t PutNewEffect(SoundChannel& ch, const typename Effect::Params& params) {
  auto effect = std::make_shared<Effect>();
  // Refused parameters do not end the attempt: the effect goes on with its defaults and the caller
  // gets kEffectFail.
  const bool ok = effect->SetParams(params);
  return PutEffect(ch, std::move(effect), ok);
}

}  // namespace

// Uses fixed values; the channel's stored parameters play no part.
int32_t ApplyWavesReverb(SoundChannel& ch) {
  return PutNewEffect<WavesReverbEffect>(ch, {.inGainDb = 0, .reverbMixDb = 0, .reverbTimeMs = 1000, .hfRatio = 0.001});
}

int32_t ApplyChorus(SoundChannel& ch) {
  const SoundEffectParams& p = ch.effectParams;
  return PutNewEffect<ChorusEffect>(ch, {.wetDry = double(p.wetDryMix),
                                         .depth = double(p.depth),
                                         .feedback = double(p.feedback),
                                         .frequencyHz = 1.3,
                                         .delayMs = double(p.delay)});
}

int32_t ApplyEcho(SoundChannel& ch) {
  const SoundEffectParams& p = ch.effectParams;
  return PutNewEffect<EchoEffect>(ch, {.wetDry = double(p.wetDryMix),
                                       .feedback = double(p.feedback),
                                       .leftDelayMs = double(p.leftDelay),
                                       .rightDelayMs = double(p.rightDelay)});
}

int32_t ApplyI3dl2Reverb(SoundChannel& ch) {
  auto reverb = std::make_shared<I3dl2ReverbEffect>();
  // Takes the first quality accepted, trying 3, then 2, then 0.
  bool ok = reverb->SetQuality(3) || reverb->SetQuality(2) || reverb->SetQuality(0);
  // SetPreset stands left of the && so that it runs even when no quality was accepted.
  ok = reverb->SetPreset(I3dl2PresetIndex(ch.effectParams.Name())) && ok;
  return PutEffect(ch, std::move(reverb), ok);
}

int32_t SetSoundChannelEffect(SoundChannel& ch, const SoundEffectParams& params) {
  ch.effectParams = params;
  const std::string_view name = ch.effectParams.Name();
  if (name == "Chorus") return ApplyChorus(ch);
  if (name == "Echo") return ApplyEcho(ch);
  if (name == "WavesReverb") return ApplyWavesReverb(ch);
  // Every other name lands here, and one that is not a preset, or is empty, gets preset 0.
  return ApplyI3dl2Reverb(ch);
}

int I3dl2PresetIndex(std::string_view name) {
  for (int i = 0; i < kI3dl2PresetCount; ++i)
    if (name == kI3dl2PresetNames[i]) return i;
  return 0;
}

}  // namespace orv
