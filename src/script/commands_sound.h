// Handlers of the sound commands (SetVolume, SetPan, SetFrequency, SetLoop,
// SetLoopPoint, SoundEffect) and of SetStream: each turns its name argument
// into a node path and calls one sound core with it.
#pragma once

#include <cstddef>

namespace orv {

struct CommandCall;

size_t SetVolumeCommand(CommandCall& call);
size_t SetPanCommand(CommandCall& call);
size_t SetFrequencyCommand(CommandCall& call);
size_t SetLoopCommand(CommandCall& call);
size_t SetLoopPointCommand(CommandCall& call);
size_t SoundEffectCommand(CommandCall& call);
size_t SetStreamCommand(CommandCall& call);

}  // namespace orv
