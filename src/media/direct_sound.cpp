/*
 * Brings the sound output up and down across game restarts. InitDirectSound opens the device with
 * PullMixer as its sample source, then creates and plays the SILENT channel; ReleaseDirectSound
 * releases that channel but closes the device only when quitting. Both hold gMutex throughout,
 * while the sink and the initialised flag are atomics.
 */
#include "media/direct_sound.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/engine_state.h"
#include "core/text_helpers.h"
#include "media/sound_channel.h"
#include "platform/audio_output.h"
#include "platform/message_box.h"
#include "platform/string_table.h"

namespace orv {
namespace {

std::mutex gMutex;
std::atomic<bool> gInitialised{false};
std::atomic<SoundSink> gSink{SoundSink::kDevice};
// Separate from gInitialised because it outlives a release: the next InitDirectSound then skips
// the opening.
bool gDeviceOpen = false;
std::shared_ptr<SoundChannel> gSilent;

void PullMixer(void*, int16_t* samples, int frames) { SoundMixer().Render(samples, static_cast<uint32_t>(frames)); }

}  // namespace

void SetSoundSink(SoundSink sink) { gSink.store(sink); }

bool DirectSoundInitialised() { return gInitialised.load(); }

PcmFormat PrimarySoundFormat() { return PcmFormat{}; }

SoundChannel* SilentSoundChannel() {
  std::lock_guard<std::mutex> guard(gMutex);
  return gSilent.get();
}

int InitDirectSound() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (gInitialised.load()) return 1;
  if (!gDeviceOpen) {
    if (gSink.load() == SoundSink::kDevice && !OpenAudioOutput(PullMixer, nullptr)) {
      ShowResourceMessage(nullptr, StrDirectSoundFailed, kMbIconError);
      return 0;
    }
    gDeviceOpen = true;
  }
  // The SILENT channel holds a buffer of the primary format that never plays.
  gSilent = CreateSoundChannel("SILENT", "SILENT");
  if (!gSilent) return 0;
  gSilent->loopCount.store(-1);
  PlaySoundChannel(gSilent.get());
  RefreshSoundClassVolumes();
  // Set last, so DirectSoundInitialised, which takes no lock, reports true only once the channel
  // exists and the volumes are refreshed.
  gInitialised.store(true);
  return 1;
}

int ReleaseDirectSound() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!gInitialised.load()) {
    // Reached with the device open when channel creation failed in InitDirectSound, or when
    // quitting follows a restart's release.
    if (Quitting() && gDeviceOpen) {
      CloseAudioOutput();
      gDeviceOpen = false;
    }
    return 1;
  }
  ReleaseSoundChannel(gSilent);
  // A game restart keeps the device; quitting closes it.
  if (Quitting() && gDeviceOpen) {
    CloseAudioOutput();
    gDeviceOpen = false;
  }
  gInitialised.store(false);
  return 1;
}

}  // namespace orv
