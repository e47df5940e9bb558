// The mixer: secondary buffers of their own PCM format, each a ring of bytes
// with a play cursor, mixed into 44100 Hz signed 16-bit stereo. A buffer is
// written through Lock and Unlock, plays once or looping, sets events when its
// cursor reaches notification positions or when it stops, and has an
// attenuation, a pan and a frequency (resampled here, linearly).
//
// Render pulls output: the SDL device pulls it from its audio thread, tests pull
// it by hand. The renderer takes only the mixer's own mutex, which writers hold
// just for copies and field updates, so the audio thread never waits on the
// engine; the events it fires are set after that mutex is released.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/zeroed_array.h"
#include "platform/event.h"

namespace orv {

constexpr uint32_t kMixRate = 44100;
constexpr int32_t kSilentAttenuation = -10000;  // hundredths of a decibel
constexpr uint32_t kNotifyOffsetStop = 0xFFFFFFFFu;

// The PCM format of a buffer (the fields of a WAVEFORMATEX).
struct PcmFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t samplesPerSec = kMixRate;
  uint32_t avgBytesPerSec = kMixRate * 4;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

// PCM, 1 or 2 channels of 8 or 16 bits, 100..200000 Hz, consistent block align
// and average rate.
bool IsPlayableFormat(const PcmFormat& format);

// Controls a buffer may have; setting one it lacks fails.
enum BufferControls : uint32_t { kControlPan = 1, kControlFrequency = 2, kControlEffects = 4 };

// Gain of an attenuation (1.0 at 0, exactly 0 at -10000 and below).
double AttenuationGain(int32_t attenuation);

class Mixer;

// An effect on a buffer's sound: works in place on stereo frames at the output
// rate (left, right interleaved, 16-bit scale), before the buffer's volume and
// pan. Process runs on the renderer with the mixer's mutex held.
class BufferEffect {
 public:
  virtual ~BufferEffect() = default;
  virtual void Process(double* frames, uint32_t count) = 0;
  // Forgets the sound heard so far (the buffer starts playing again).
  virtual void Reset() = 0;
};

class SoundBuffer {
 public:
  struct Notification {
    uint32_t offset;  // byte offset, or kNotifyOffsetStop
    std::shared_ptr<Event> event;
  };

  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // Gives writable memory for bytes at offset (wrapping into a second part at
  // the end of the ring) holding the buffer's current content. False for an
  // offset or length outside the buffer. Only one Lock at a time.
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* length1, uint8_t** part2,
            uint32_t* length2);
  // Commits what Lock gave, up to the lengths given.
  bool Unlock(uint8_t* part1, uint32_t length1, uint8_t* part2, uint32_t length2);

  // Starts playing from the cursor. A start at offset 0 signals a notification
  // placed at 0 at once, so that its writer fills the other half meanwhile.
  bool Play(bool looping);
  // Stops (the cursor stays); signals the stop notification when it was playing.
  bool Stop();
  bool IsPlaying() const;
  bool SetCurrentPosition(uint32_t offset);
  // The play cursor and the bytes played since the buffer was made.
  void GetCurrentPosition(uint32_t* cursor, uint64_t* playedTotal) const;

  bool SetVolume(int32_t attenuation);  // -10000..0
  bool SetPan(int32_t pan);             // -10000 (left) .. 10000 (right)
  bool SetFrequency(uint32_t hz);       // 0: the format's rate; else 100..200000
  // Puts an effect on the buffer (nullptr removes it); the buffer must have
  // the effects control.
  bool SetEffect(std::shared_ptr<BufferEffect> effect);
  int32_t Volume() const;
  int32_t Pan() const;
  uint32_t Frequency() const;

  // Replaces the notification positions (the buffer must be stopped).
  bool SetNotificationPositions(std::vector<Notification> positions);

  uint32_t size() const { return size_; }
  const PcmFormat& format() const { return format_; }
  uint32_t controls() const { return controls_; }

 private:
  friend class Mixer;
  SoundBuffer(Mixer* mixer, const PcmFormat& format, uint32_t size, uint32_t controls);
  // With the mixer mutex held: adds frames of this buffer into mix (stereo
  // pairs) and collects the events to signal.
  void MixLocked(int32_t* mix, uint32_t frames, std::vector<std::shared_ptr<Event>>& fired);
  // Reads up to frames stereo frames at the output rate into out (unscaled);
  // returns how many it read (fewer when a one-shot buffer ends).
  uint32_t ReadLocked(double* out, uint32_t frames, std::vector<std::shared_ptr<Event>>& fired);
  int32_t SampleLocked(uint32_t frame, int channel) const;
  void UpdateGainsLocked();
  void CollectFrameLocked(uint32_t frame, std::vector<std::shared_ptr<Event>>& fired) const;

  Mixer* mixer_;
  const PcmFormat format_;
  const uint32_t size_;
  const uint32_t frames_;
  const uint32_t controls_;
  ZeroedArray<uint8_t> ring_;     // read by the renderer (mixer mutex)
  std::vector<uint8_t> staging_;  // handed out by Lock (the writer's alone)
  bool locked_ = false;
  // Everything below is guarded by the mixer mutex.
  bool playing_ = false;
  bool looping_ = false;
  uint64_t position_ = 0;  // frames, 32.32 fixed point
  uint64_t playedTotal_ = 0;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;
  double gainLeft_ = 1.0, gainRight_ = 1.0;
  std::vector<Notification> notifications_;
  std::shared_ptr<BufferEffect> effect_;
};

class Mixer {
 public:
  Mixer() = default;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // A silent stopped buffer of bytes (a whole number of frames, at most 64 MB)
  // in a playable format; nullptr otherwise.
  std::shared_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes, uint32_t controls);
  // Mixes frames stereo frames of output. Saturates the sum.
  void Render(int16_t* samples, uint32_t frames);
  int BufferCount();

 private:
  friend class SoundBuffer;
  std::mutex renderMutex_;  // one puller at a time (guards the scratch below)
  std::mutex mutex_;        // the buffers and their play state
  std::vector<SoundBuffer*> buffers_;
  std::vector<int32_t> mix_;                         // renderer's scratch
  std::vector<double> bufferFrames_;                 // renderer's scratch: one buffer's frames
  std::vector<std::shared_ptr<Event>> fired_;        // renderer's scratch
};

// The process-wide mixer that the sound channels play into; it lives as long
// as the process.
Mixer& SoundMixer();

}  // namespace orv
