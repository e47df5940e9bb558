// What scripts change on a channel: volume, pan and frequency (at once or by a
// ramp), the loop count, the loop points and the stream position.
//
// Value texts of volume, pan and frequency: a decimal number is absolute; "@"
// and a number is relative to the current value; "@" and a "#" or "$" variable
// is relative by the variable's value truncated toward zero. A variable that
// does not exist changes nothing (and the setter succeeds).
#pragma once

#include <cstdint>
#include <string_view>

#include "media/sound_ramp.h"

namespace orv {

struct SoundChannel;

// Volume 0..1000 (clamped). 0 stops a playing or paused channel. With a
// duration and a change, the volume fades along the tempo's curve. 1, or 0
// for a missing channel.
int SetChannelVolume(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo);
// Pan: the number x 10, clamped to -10000..10000.
int SetChannelPan(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo);
// Frequency: the number in thousandths of the file's rate, in Hz (truncated);
// a target not above 0 ramps towards 4 Hz. The buffer takes 100..200000 Hz;
// another rate leaves it playing as it was.
int SetChannelFrequency(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo);
// Loop count: "TRUE" (any case) -1, "FALSE" 0, a "#"/"$" variable its value
// (a text variable: the number its text begins with), else the decimal value.
// A missing variable changes nothing; a variable of another kind fails.
int SetChannelLoop(std::string_view value, SoundChannel* channel);

// Loop points from milliseconds, in whole frames of the sound data: a start
// past the data becomes 0; an end past the data or within one frame of its
// end becomes the data's end. An end at or before the start sets none.
int SetChannelLoopPoints(SoundChannel* channel, int32_t startMs, int32_t endMs);
// Moves the channel to ms into the sound (whole frames). A playing channel's
// stream is paused meanwhile and plays on from there. Nothing when ms lies at
// or past the end. 1 when the position was set.
int SeekSoundChannel(SoundChannel* channel, int32_t ms);

// Starts a saved ramp again: from, to, duration and tempo as saved, at the
// saved 16.16 progress and rate, so that it goes on at the saved step; the
// channel's current value stays as it is. 1, or 0 when the ramp's table or
// thread cannot be made.
int ResumeSoundRamp(SoundChannel& channel, SoundRampKind kind, int32_t from, int32_t to, int32_t durationMs,
                    std::string_view tempo, uint64_t progress, int32_t rate);

// Stores a ramped quantity in the channel and applies it to its buffer.
void StoreSoundValue(SoundChannel& channel, SoundRampKind kind, int32_t value);

}  // namespace orv
