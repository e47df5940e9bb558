// The sound output of a game: the device (opened once and kept across game
// restarts, closed when quitting), the primary format every SILENT channel
// takes, the SILENT channel itself and the class factors. InitDirectSound and
// ReleaseDirectSound are steps of the game-start and game-stop chains.
#pragma once

#include "media/sound_mixer.h"

namespace orv {

struct SoundChannel;

int InitDirectSound();
int ReleaseDirectSound();

// Where the mixer's output goes: the SDL device, or nowhere, so that a test
// pulls SoundMixer() by hand. Chosen before InitDirectSound.
enum class SoundSink { kDevice, kMemory };
void SetSoundSink(SoundSink sink);

bool DirectSoundInitialised();
// 44100 Hz, 16-bit stereo.
PcmFormat PrimarySoundFormat();
// The SILENT channel made at the game start (null outside a game).
SoundChannel* SilentSoundChannel();

}  // namespace orv
