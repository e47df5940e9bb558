// A sound channel: one playable sound of kind BGM, SE, VOICE or SILENT with its
// mixer buffer of two halves, its decoder and its streaming thread, which
// refills the half the play cursor has just left.
//
//   auto channel = CreateSoundChannel("SE", "se/click");   // tries "", ".wav", ".ogg"
//   PlaySoundChannel(channel.get());
//   ...
//   ReleaseSoundChannel(channel);   // or drop the last handle: it releases too
//
// The handle CreateSoundChannel returns releases the channel when its last copy
// goes (a scene node frees its sound that way). The streaming thread holds the
// record itself, so the record lives until that thread has ended.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/file_stream.h"
#include "core/thread_table.h"
#include "media/sound_effects.h"
#include "media/sound_mixer.h"
#include "media/sound_ramp.h"
#include "platform/event.h"

namespace orv {

// Kind words.
enum : uint32_t {
  kSoundTypeBgm = 0x10000000,
  kSoundTypeSe = 0x20000000,
  kSoundTypeVoice = 0x30000000,
  kSoundTypeSilent = 0x90000000,
};

// The state byte. Bit 0x10 set: playing or paused.
enum : uint8_t {
  kSoundStopped = 0,
  kSoundReady = 2,     // created, never played
  kSoundPlaying = 17,
  kSoundPausing = 19,  // paused by a command
  kSoundPaused = 20,   // suspended with the scene's media
};

struct SoundChannel;

// The decoder behind a channel: seek to a byte offset of the file (the data
// start included), read decoded PCM bytes, close.
struct SoundDecoderOps {
  int (*seek)(SoundChannel& channel, uint32_t offset);
  uint32_t (*read)(SoundChannel& channel, uint8_t* destination, uint32_t bytes);
  void (*close)(SoundChannel& channel);
};

struct SoundChannel {
  std::string path;  // the name that opened
  const void* ownerNode = nullptr;
  std::atomic<uint8_t> state{kSoundStopped};
  int16_t formatFlag = 0;  // 1 usable, -2 extensible WAVE
  std::atomic<uint32_t> playedBytes{0};
  uint32_t kind = 0;
  std::atomic<int32_t> loopCount{0};
  std::atomic<float> classFactor{1.0f};
  std::atomic<int32_t> volume{1000};
  std::atomic<int32_t> pan{0};
  std::atomic<int32_t> frequency{1000};
  uint32_t dataStart = 0;
  uint32_t dataLength = 0;
  uint32_t halfBufferSize = 0;
  uint32_t lengthMs = 0;
  std::atomic<int32_t> compulsorySuspend{0};
  uint32_t bufferSize = 0;
  uint32_t bytesPerMs = 0;
  uint32_t blockAlign = 0;
  std::atomic<int32_t> level{0};
  std::atomic<uint32_t> loopStart{0};
  std::atomic<uint32_t> loopEnd{0};

  // Commanding threads only, under control.
  ThreadHandle thread = kNoThread;
  std::mutex control;
  bool released = false;

  // Auto-reset notifications at offset 0, at the half and on stop.
  std::array<std::shared_ptr<Event>, 3> notify;
  Event playEvent{EventKind::kManualReset, false};  // set while the channel may play
  // Set by Stop and Release: every wait of the streaming thread ends on it.
  Event stopEvent{EventKind::kManualReset, false};

  // Held around every use of the decoder (the streaming thread's reads, seeks).
  std::mutex decoding;
  FileStream stream;
  PcmFormat format;
  std::shared_ptr<SoundBuffer> buffer;
  std::shared_ptr<void> decoderState;
  const SoundDecoderOps* decoder = nullptr;

  std::weak_ptr<SoundChannel> self;

  // Volume, pan and frequency ramps (indexed by SoundRampKind), and the
  // parameters of the channel's effect (hasEffect: one is on the buffer).
  std::array<SoundRamp, 3> ramps;
  SoundEffectParams effectParams;
  bool hasEffect = false;

  SoundChannel() = default;
  ~SoundChannel();  // closes the decoder
  SoundChannel(const SoundChannel&) = delete;
  SoundChannel& operator=(const SoundChannel&) = delete;

  // Streaming thread's own: the bytes played by the buffer at which the last
  // sound byte written has been heard.
  uint64_t lastWrittenHeardAt = 0;
};

// The attenuation of a volume (0..1000) at a class factor: -10000 for 0, else
// 3322 x log10(v / 1000) truncated, never below -10000.
int32_t SoundAttenuation(float classFactor, int32_t volume);

// Class factors of BGM, SE and VOICE from the sound settings (their on/off
// switches and volumes), and the factor of a kind word (1.0 for SILENT).
float SoundClassFactor(uint32_t kind);
int RefreshSoundClassVolumes();

// The kind word of a type name: "BGM", "SE", "VOICE" or "SILENT", followed by
// nothing or a decimal digit; 0 for anything else.
uint32_t ParseSoundKind(std::string_view word);

std::shared_ptr<SoundChannel> CreateSoundChannel(std::string_view kindWord, std::string_view fileName);
int PlaySoundChannel(SoundChannel* channel);
int PauseSoundChannel(SoundChannel* channel);
// A restored channel that was paused by a verb: its streaming thread starts
// (it was held since the replay made it) and waits, unheard, for a resume.
// 1, or 0 when the thread is not held any more.
int StartSoundChannelPaused(SoundChannel* channel);
int ResumeSoundChannel(SoundChannel* channel);
int StopSoundChannel(SoundChannel* channel);
int IsSoundChannelPlaying(const SoundChannel* channel);
// Milliseconds still to decode: never below 0; 0 for none or a stopped channel.
uint32_t GetSoundRemainingTime(const SoundChannel* channel);
// After a load restored the fields: notifications, rewind, volume, pan, frequency.
int ReapplySoundChannel(SoundChannel* channel);
// Stops the channel, ends its thread and frees what it owns; clears the slot.
int ReleaseSoundChannel(std::shared_ptr<SoundChannel>& slot);

// Applies the channel's attenuation, pan and frequency to its buffer.
void ApplySoundAttenuation(SoundChannel& channel);

// Internal steps, shared with the streaming thread and the tests.
int CreateSoundBuffer(SoundChannel& channel);
int SetupSoundNotifications(SoundChannel& channel);
int RewindSoundStream(SoundChannel& channel);
void SoundStreamThread(void* argument);  // argument: new std::shared_ptr<SoundChannel>
int32_t ComputeSoundLevel(const uint8_t* bytes, uint32_t count, const SoundChannel& channel);
int OpenVorbisStream(SoundChannel& channel);
int OpenWaveStream(SoundChannel& channel);

}  // namespace orv
