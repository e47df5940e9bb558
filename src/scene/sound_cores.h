// The change cores of the sound commands: each applies one channel setter to
// every matching node that carries a sound channel, under the scene lock (see
// change_cores.h for the common rules). Nodes without a channel are skipped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv {

struct SoundEffectParams;

// SetVolume. A pattern beginning with "<" first lets a paused channel play on.
int SetSoundVolume(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view volume,
                   std::string_view tempo);
int SetSoundPan(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view pan,
                std::string_view tempo);
int SetSoundFrequency(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view frequency,
                      std::string_view tempo);
int SetSoundLoop(std::string_view pattern, int32_t ownerKey, std::string_view loop);
int SetSoundLoopPoint(std::string_view pattern, int32_t ownerKey, int32_t startMs, int32_t endMs);
// SoundEffect: the channel takes a copy of params and the effect it names.
int SetSoundEffect(std::string_view pattern, int32_t ownerKey, const SoundEffectParams& params);
// SetStream: a sound node's channel moves to ms into its sound.
int SetNodesStream(std::string_view pattern, int32_t ownerKey, int32_t ms);

// The step table of a sound ramp: the timed actions' easing curve of that
// tempo name over count steps and the distance. 1, or 0 when it cannot be made.
int BuildSoundRampSteps(std::vector<double>& table, std::string_view tempo, int32_t count, double distance);

}  // namespace orv
