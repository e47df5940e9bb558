// Timed changes of a channel's volume, pan and frequency. A ramp walks from its
// start value to its target along an easing curve, one step per frame interval
// of play-speed-scaled time, on a thread of its own that wakes every 50 ms.
// A channel has three ramps; starting a new change of the same quantity, or
// stopping or releasing the channel, ends the running one.
//
// Lifetime: the ramp thread holds the channel's record, and StopSoundRamp
// waits until the thread has ended before it frees the step table, so neither
// can go away under a running ramp. Every wait of the thread also ends on the
// ramp's wake event, which a stop sets after the cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_table.h"
#include "platform/event.h"

namespace orv {

struct SoundChannel;

enum class SoundRampKind : int { kVolume = 0, kPan = 1, kFrequency = 2 };

struct SoundRamp {
  std::atomic<uint64_t> progress{0};  // 16.16: the high part is the current step
  int32_t rate = 1;                   // multiplier of the progress increment
  std::atomic<int32_t> cancel{0};     // 1: stop asked, or the ramp is over
  int32_t from = 0, to = 0;
  int32_t durationMs = 0;
  std::vector<double> steps;  // distance covered at each step, stepCount + 1 entries
  int32_t stepCount = 0;
  ThreadHandle thread = kNoThread;
  std::shared_ptr<Event> ended;  // the thread's, kept even if its record goes
  Event wake{EventKind::kManualReset, false};
  std::mutex stopping;  // one stop at a time
  std::string tempo;  // easing name, at most 15 bytes
};

// What the ramps take from the timed actions above this layer (the program
// installs them): the step count of a duration at the selected frame rate, the
// table of an easing curve (entries 0..count, distance x the curve) and the
// progress advance by play-speed-scaled time.
struct SoundRampHooks {
  int32_t (*stepCount)(int32_t durationMs) = nullptr;
  int (*buildSteps)(std::vector<double>& table, std::string_view tempo, int32_t count, double distance) = nullptr;
  uint64_t (*advanceProgress)(uint64_t* progress, int32_t* rate, uint32_t sinceMs) = nullptr;
};
SoundRampHooks& GetSoundRampHooks();

// Prepares the ramp (its from and to already set) for a change over durationMs
// along the curve named tempo. 1, or 0 when the table cannot be made.
int StartSoundRamp(SoundRamp& ramp, std::string_view tempo, int32_t durationMs);
// Starts the ramp's thread for the channel. 1, or 0 when it did not start
// (the ramp is then cleared).
int RunSoundRamp(SoundChannel& channel, SoundRampKind kind);
// Ends a ramp whose cancel flag the caller has set: wakes its thread, waits
// until it has ended, then frees the table and clears the ramp. 1 when it was
// stopped and cleaned, 0 when the cancel flag was not set. Never call it with
// the channel's control mutex held (the volume ramp may stop the channel).
int StopSoundRamp(SoundRamp& ramp);
// Cancels and stops the three ramps of a channel.
void StopSoundRamps(SoundChannel& channel);
// Wakes the ramp threads of a channel so that they look at its state again.
void WakeSoundRamps(SoundChannel& channel);

// The thread routines (argument: a new RampStart, see sound_ramp.cpp).
void VolumeFadeThread(void* argument);
void PanRampThread(void* argument);
void FrequencyRampThread(void* argument);

}  // namespace orv
