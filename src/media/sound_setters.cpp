#include "media/sound_setters.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

#include "core/text_helpers.h"
#include "core/variable_store.h"
#include "media/sound_channel.h"
#include "platform/cp932.h"

namespace orv {
namespace {

constexpr int32_t kMaxVolume = 1000;
constexpr int32_t kPanLimit = 10000;
constexpr int32_t kLowestRampFrequency = 4;
constexpr uint32_t kLowestRate = 100, kHighestRate = 200000;

int32_t Clamp32(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }

bool IsVariableSigil(char c) { return c == '#' || c == '$'; }

// The numeric value of a variable, truncated toward zero: a text variable
// gives the number its text begins with. Nothing for a missing variable.
std::optional<int32_t> VariableNumber(std::string_view name) {
  std::optional<ScriptVariable> v = FindVariable(name);
  if (!v || v->type == kVarNone) return std::nullopt;
  return v->type == kVarNumber ? DoubleToInt32(v->value) : TextToInt32(v->text);
}

// A value text read against the current value. Nothing when it names a
// variable that does not exist.
struct SetterValue {
  bool relative = false;
  int32_t number = 0;
};
std::optional<SetterValue> ReadSetterValue(std::string_view text) {
  if (text.empty() || text[0] != '@') return SetterValue{false, TextToInt32(text)};
  std::string_view rest = text.substr(1);
  if (!rest.empty() && IsVariableSigil(rest[0])) {
    std::optional<int32_t> n = VariableNumber(rest);
    if (!n) return std::nullopt;
    return SetterValue{true, *n};
  }
  return SetterValue{true, TextToInt32(rest)};
}

// Cancels the running ramp of the quantity and waits for it to end.
SoundRamp& EndRamp(SoundChannel& ch, SoundRampKind kind) {
  SoundRamp& ramp = ch.ramps[static_cast<int>(kind)];
  ramp.cancel.store(1);
  StopSoundRamp(ramp);
  return ramp;
}

// Ramps from..to when there is a duration and a change; false when the value
// is to be set at once instead. A table or thread that cannot be made leaves
// the value as it was.
bool TryRamp(SoundChannel& ch, SoundRampKind kind, int32_t from, int32_t to, int32_t durationMs,
             std::string_view tempo) {
  if (durationMs == 0 || from == to) return false;
  SoundRamp& ramp = ch.ramps[static_cast<int>(kind)];
  ramp.from = from;
  ramp.to = to;
  if (StartSoundRamp(ramp, tempo, durationMs)) RunSoundRamp(ch, kind);
  return true;
}

// What a setter makes of its value: the value it ramps from and to, and the
// value it sets at once when there is no ramp.
struct SetterChange {
  int32_t from, rampTo, setTo;
};

// The course the three setters share: ends the running ramp of the quantity,
// reads the value text, then ramps or sets the value at once. change turns the
// value read into a SetterChange (it runs after the ramp has ended). The value
// set at once, or nothing when it ramps or a missing variable changed nothing.
template <typename Change>
std::optional<int32_t> ChangeSoundValue(SoundChannel& ch, SoundRampKind kind, std::string_view value,
                                        int32_t durationMs, std::string_view tempo, Change change) {
  EndRamp(ch, kind);
  std::optional<SetterValue> v = ReadSetterValue(value);
  if (!v) return std::nullopt;
  const SetterChange c = change(*v);
  if (TryRamp(ch, kind, c.from, c.rampTo, durationMs, tempo)) return std::nullopt;
  StoreSoundValue(ch, kind, c.setTo);
  return c.setTo;
}

}  // namespace

int ResumeSoundRamp(SoundChannel& ch, SoundRampKind kind, int32_t from, int32_t to, int32_t durationMs,
                    std::string_view tempo, uint64_t progress, int32_t rate) {
  SoundRamp& ramp = EndRamp(ch, kind);
  if (durationMs <= 0) return 0;
  ramp.from = from;
  ramp.to = to;
  if (!StartSoundRamp(ramp, tempo, durationMs)) return 0;
  // Set before the thread starts, so that its first step is the saved one.
  ramp.progress.store(progress);
  ramp.rate = rate;
  return RunSoundRamp(ch, kind);
}

void StoreSoundValue(SoundChannel& ch, SoundRampKind kind, int32_t value) {
  switch (kind) {
    case SoundRampKind::kVolume:
      ch.volume.store(value);
      ApplySoundAttenuation(ch);
      break;
    case SoundRampKind::kPan:
      ch.pan.store(value);
      if (ch.buffer) ch.buffer->SetPan(value);
      break;
    case SoundRampKind::kFrequency:
      ch.frequency.store(value);
      // The buffer plays 100..200000 Hz; another rate leaves it as it was.
      if (ch.buffer && value >= int32_t(kLowestRate) && value <= int32_t(kHighestRate))
        ch.buffer->SetFrequency(static_cast<uint32_t>(value));
      break;
  }
}

int SetChannelVolume(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo) {
  if (!channel) return 0;
  SoundChannel& ch = *channel;
  const std::optional<int32_t> set =
      ChangeSoundValue(ch, SoundRampKind::kVolume, value, durationMs, tempo, [&ch](const SetterValue& v) {
        const int32_t current = ch.volume.load();
        const int32_t target = Clamp32(int64_t(v.relative ? current : 0) + v.number, 0, kMaxVolume);
        return SetterChange{current, target, target};
      });
  if (set && *set == 0 && (ch.state.load() & 0x10)) StopSoundChannel(&ch);
  return 1;
}

int SetChannelPan(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo) {
  if (!channel) return 0;
  SoundChannel& ch = *channel;
  ChangeSoundValue(ch, SoundRampKind::kPan, value, durationMs, tempo, [&ch](const SetterValue& v) {
    const int32_t current = ch.buffer ? ch.buffer->Pan() : ch.pan.load();
    const int32_t target = Clamp32(int64_t(v.relative ? current : 0) + int64_t(v.number) * 10, -kPanLimit, kPanLimit);
    return SetterChange{current, target, target};
  });
  return 1;
}

int SetChannelFrequency(std::string_view value, SoundChannel* channel, int32_t durationMs, std::string_view tempo) {
  if (!channel) return 0;
  SoundChannel& ch = *channel;
  ChangeSoundValue(ch, SoundRampKind::kFrequency, value, durationMs, tempo, [&ch](const SetterValue& v) {
    const int32_t current = ch.buffer ? static_cast<int32_t>(ch.buffer->Frequency()) : 0;
    const int64_t hz = int64_t(v.number) * ch.format.samplesPerSec / 1000;  // truncated toward zero
    const int32_t result = Clamp32(int64_t(v.relative ? current : 0) + hz, INT32_MIN, INT32_MAX);
    return SetterChange{current, result > 0 ? result : kLowestRampFrequency, result};
  });
  return 1;
}

int SetChannelLoop(std::string_view value, SoundChannel* channel) {
  if (!channel) return 0;
  int32_t count;
  if (!value.empty() && IsVariableSigil(value[0])) {
    std::optional<ScriptVariable> v = FindVariable(value);
    if (!v || v->type == kVarNone) return 1;
    if (v->type == kVarNumber)
      count = DoubleToInt32(v->value);
    else if (v->type == kVarText)
      count = TextToInt32(v->text);
    else
      return 0;
  } else if (value.size() == 4 && EqualsNoCase(value, "TRUE")) {
    count = -1;
  } else if (value.size() == 5 && EqualsNoCase(value, "FALSE")) {
    count = 0;
  } else {
    count = TextToInt32(value);
  }
  channel->loopCount.store(count);
  return 1;
}

namespace {

// Whole frames of ms into a sound of rate frames per second, in bytes.
int64_t MsToFrameBytes(int64_t ms, uint32_t rate, uint32_t blockAlign) {
  int64_t frames = ms / 1000 * rate + (ms % 1000) * rate / 1000;
  return frames * blockAlign;
}

}  // namespace

int SetChannelLoopPoints(SoundChannel* channel, int32_t startMs, int32_t endMs) {
  if (!channel || !channel->blockAlign) return 0;
  SoundChannel& ch = *channel;
  const int64_t length = ch.dataLength - ch.dataLength % ch.blockAlign;
  int64_t start = MsToFrameBytes(std::max(startMs, 0), ch.format.samplesPerSec, ch.blockAlign);
  int64_t end = MsToFrameBytes(std::max(endMs, 0), ch.format.samplesPerSec, ch.blockAlign);
  if (start >= length) start = 0;
  // The last pass must hold at least one frame after the loop end.
  if (end >= length || length - end < ch.blockAlign) end = length;
  // A loop that ends where it starts (or before) would wrap without playing.
  if (end <= start) return 0;
  ch.loopStart.store(static_cast<uint32_t>(start));
  ch.loopEnd.store(static_cast<uint32_t>(end));
  return 1;
}

int SeekSoundChannel(SoundChannel* channel, int32_t ms) {
  if (!channel || ms < 0 || !channel->blockAlign) return 0;
  SoundChannel& ch = *channel;
  const int64_t position = MsToFrameBytes(ms, ch.format.samplesPerSec, ch.blockAlign);
  if (position >= int64_t(ch.dataLength)) return 0;
  // A playing stream is held while its decoder moves, then refills from there.
  const bool playing = PauseSoundChannel(&ch) != 0;
  {
    std::lock_guard<std::mutex> guard(ch.decoding);
    if (ch.decoder && ch.decoder->seek) ch.decoder->seek(ch, ch.dataStart + static_cast<uint32_t>(position));
    ch.playedBytes.store(static_cast<uint32_t>(position));
  }
  if (playing) ResumeSoundChannel(&ch);
  return 1;
}

}  // namespace orv
