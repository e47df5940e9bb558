// The sound device: SDL audio opened at 44100 Hz, signed 16-bit, stereo, in
// callback (pull) mode. SDL converts to whatever the hardware takes, so the
// format the puller sees never changes. The pull routine runs on SDL's audio
// thread and must not block.
#pragma once

#include <cstdint>

namespace orv {

constexpr int kAudioOutputRate = 44100;
constexpr int kAudioOutputChannels = 2;

// Fills frames stereo frames (2 x frames samples) of output.
using AudioPullRoutine = void (*)(void* user, int16_t* samples, int frames);

// Opens the default device and starts pulling. True on success (also when it
// is already open); false when SDL has no usable audio driver or device.
bool OpenAudioOutput(AudioPullRoutine pull, void* user);
// Stops pulling and closes the device. Safe when it is not open.
void CloseAudioOutput();
bool AudioOutputIsOpen();

}  // namespace orv
