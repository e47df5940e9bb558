// The record sections of a node's sound: the channel it owns with its three
// ramps, and the channel's effect parameters. The values are read without a
// lock while the streaming threads run; they are atomic words.
#include <cstring>

#include "media/sound_channel.h"
#include "media/sound_effects.h"
#include "media/sound_setters.h"
#include "platform/byte_reader.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// A channel whose handle names another node counts as none, so only the owner writes and restores
// it.
SoundChannel* OwnedChannel(const SceneNode& node) {
  return node.soundChannel.OwnedBy(&node) ? node.soundChannel.get() : nullptr;
}

// The byte comes from saved data and is later stored straight into the channel, so an unknown
// value must fail the read.
bool ValidSoundState(uint8_t state) {
  return state == kSoundStopped || state == kSoundReady || state == kSoundPlaying || state == kSoundPausing ||
         state == kSoundPaused;
}

}  // namespace

// The order of fields must match ReadSoundRecord: a presence flag, the state byte, six words, then
// each ramp behind its own flag.
void WriteSoundRecord(const SceneNode& node, ByteWriter& out) {
  SoundChannel* c = OwnedChannel(node);
  out.U32(c ? 1 : 0);
  if (!c) return;
  out.U8(c->state.load());
  for (int32_t w : {c->loopCount.load(), c->volume.load(), c->frequency.load(), c->pan.load(),
                    static_cast<int32_t>(c->playedBytes.load()), c->compulsorySuspend.load()})
    out.I32(w);
  for (const SoundRamp& ramp : c->ramps) {
    // A ramp that was cancelled but still has its thread handle is written as absent, so a load
    // does not start it again.
    const bool running = ramp.thread != kNoThread && ramp.cancel.load() == 0;
    out.U32(running ? 1 : 0);
    if (!running) continue;
    for (int32_t w : {ramp.from, ramp.to, ramp.durationMs, ramp.rate}) out.I32(w);
    // The 64-bit progress is capped, not cut: 0x100000000 is written as 0xFFFFFFFF instead of 0.
    out.U32(static_cast<uint32_t>(std::min<uint64_t>(ramp.progress.load(), 0xFFFFFFFFu)));
    WriteRecordString(out, ramp.tempo);
  }
}

bool ReadSoundRecord(ByteReader& in, SoundRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.state = in.U8();
  for (int32_t* w : {&r.loopCount, &r.volume, &r.frequency, &r.pan, &r.playedBytes, &r.compulsorySuspend}) *w = in.I32();
  if (!in.ok() || !ValidSoundState(r.state)) return false;
  for (RampRecord& ramp : r.ramps) {
    if (!ReadRecordFlag(in, ramp.present)) return false;
    if (!ramp.present) continue;
    for (int32_t* w : {&ramp.from, &ramp.to, &ramp.durationMs, &ramp.rate}) *w = in.I32();
    ramp.progress = in.U32();
    // A ramp without a positive duration is refused here, before ResumeSoundRamp can be given it.
    if (!ReadRecordString(in, ramp.tempo, 15) || ramp.durationMs <= 0) return false;
  }
  return in.ok();
}

// Values and state go in first, then the ramps, and the channel is reapplied last. A present
// record fails when the node owns no channel.
bool RestoreSoundRecord(SceneNode& node, const SoundRecord& r) {
  if (!r.present) return true;
  SoundChannel* c = OwnedChannel(node);
  if (!c) return false;
  c->loopCount.store(r.loopCount);
  c->volume.store(r.volume);
  c->frequency.store(r.frequency);
  c->pan.store(r.pan);
  // The cast undoes the one made in writing: 3000000000 is saved as -1294967296 and becomes
  // 3000000000 again.
  c->playedBytes.store(static_cast<uint32_t>(r.playedBytes));
  c->compulsorySuspend.store(r.compulsorySuspend);
  if (r.state == kSoundStopped) StopSoundChannel(c);  // the replay made it ready
  // Stored after the stop, so that the saved state is the one that remains.
  c->state.store(r.state);
  for (int k = 0; k < 3; ++k) {
    const RampRecord& ramp = r.ramps[size_t(k)];
    if (!ramp.present) continue;
    // The current value stays the saved one; the ramp goes on from its saved step.
    if (!ResumeSoundRamp(*c, static_cast<SoundRampKind>(k), ramp.from, ramp.to, ramp.durationMs, ramp.tempo,
                         ramp.progress, ramp.rate))
      return false;
  }
  return ReapplySoundChannel(c) != 0;
}

void WriteSoundEffectRecord(const SceneNode& node, ByteWriter& out) {
  const SoundChannel* c = node.soundChannel.get();
  // Unlike the sound section, this one does not ask whether the node owns the channel.
  const bool present = c && c->hasEffect;
  out.U32(present ? 1 : 0);
  if (!present) return;
  const SoundEffectParams& p = c->effectParams;
  for (int32_t w : {p.delay, p.depth, p.feedback, p.leftDelay, p.rightDelay, p.wetDryMix}) out.I32(w);
  // The whole fixed array is written without a length, so the array in the record must have the
  // same size.
  out.Bytes(p.name.data(), p.name.size());
}

bool ReadSoundEffectRecord(ByteReader& in, SoundEffectRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  for (int32_t* w : {&r.delay, &r.depth, &r.feedback, &r.leftDelay, &r.rightDelay, &r.wetDryMix}) *w = in.I32();
  in.Bytes(r.name.data(), r.name.size());
  // The restore reads the name up to its terminator, so one is forced in case the saved bytes have
  // none.
  r.name.back() = '\0';
  return in.ok();
}

bool RestoreSoundEffectRecord(SceneNode& node, const SoundEffectRecord& r) {
  if (!r.present) return true;
  SoundChannel* c = node.soundChannel.get();
  if (!c) return false;
  SoundEffectParams& p = c->effectParams;
  p.delay = r.delay;
  p.depth = r.depth;
  p.feedback = r.feedback;
  p.leftDelay = r.leftDelay;
  p.rightDelay = r.rightDelay;
  p.wetDryMix = r.wetDryMix;
  p.SetName(std::string_view(r.name.data()));
  // The effect itself is put on the buffer once every node is back.
  return true;
}

}  // namespace orv
