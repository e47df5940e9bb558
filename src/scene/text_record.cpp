// The record sections of a text node: the text settings its layout used, and
// the text object's reveal, waits, embedded script block and voice cues. A
// restored text is revealed again glyph by glyph up to the saved count, so
// that its images are those of the saved moment.
#include <algorithm>

#include "core/engine_state.h"
#include "core/settings.h"
#include "media/sound_channel.h"
#include "platform/byte_reader.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"
#include "scene/script_block_hooks.h"
#include "scene/text_reveal.h"
#include "text/font_object.h"
#include "text/text_object.h"

namespace orv {

// The saved tables are copied slot by slot into the text object's arrays, so a different count
// would overrun them or leave slots unset.
static_assert(kSavedGlyphSlots == kTextSlots);

// Written in the order in which ReadTextSettingsRecord takes it back: flag, five words, three
// style bytes, face name.
void WriteTextSettingsRecord(const SceneNode& node, ByteWriter& out) {
  const TextObject* t = node.textObject.get();
  out.U32(t ? 1 : 0);
  if (!t) return;
  const FontObject& f = t->font;
  for (int32_t w : {f.key.height, static_cast<int32_t>(f.textColour), static_cast<int32_t>(f.outlineColour),
                    f.outlineFlags, f.key.weight})
    out.I32(w);
  out.U8(f.key.italic ? 1 : 0);
  out.U8(f.key.underline ? 1 : 0);
  out.U8(f.key.strikeOut ? 1 : 0);
  WriteRecordString(out, f.key.face);
}

bool ReadTextSettingsRecord(ByteReader& in, TextSettingsRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  for (int32_t* w : {&r.size, &r.textColour, &r.outlineColour, &r.outlineFlags, &r.weight}) *w = in.I32();
  r.italic = in.U8();
  r.underline = in.U8();
  r.strikeOut = in.U8();
  return ReadRecordString(in, r.face, 255);
}

// The values go to SetFontSettings, not to a node's text object. An absent record leaves the
// current settings alone.
void RestoreTextSettingsRecord(const TextSettingsRecord& r) {
  if (r.present) SetFontSettings(r.face, r.size, r.textColour, r.outlineColour, r.weight, r.outlineFlags);
}

namespace {

// A channel that is only ready has not started, so its cue is not worth saving, just like a
// stopped one.
bool CueChannelLive(const TextVoiceCue* cue) {
  if (!cue || !cue->sound) return false;
  const uint8_t state = cue->sound->state.load();
  return state != kSoundStopped && state != kSoundReady;
}

}  // namespace

// The layout is positional: eight words, the wait and pause tables, the script block, the current
// voice, then one flag per glyph slot with the channel values of live cues. A change here needs
// the same change in ReadTextObjectRecord.
void WriteTextObjectRecord(const SceneNode& node, ByteWriter& out) {
  const TextObject* text = node.textObject.get();
  out.U32(text ? 1 : 0);
  if (!text) return;
  const TextObject& t = *text;
  // The closing 0 fills the word that the reader takes as reserved.
  for (int32_t w : {t.revealAll, t.logToBacklog, t.showWaitIcons, t.segmentLogged, t.revealedSinceWait, t.index,
                    t.pendingClear, 0})
    out.I32(w);
  for (int32_t w : t.waitState) out.I32(w);
  for (int32_t w : t.pauseAt) out.I32(w);
  out.I32(t.scriptIndex);
  // A thread handle means nothing after a load, so only whether a block was running is saved.
  out.I32(t.scriptThread != kNoThread ? 1 : -1);
  out.U32(ScriptBlockRecordId(static_cast<const ScriptBlock*>(t.scriptBlock)));
  // The voice that plays now: the glyph slot whose cue owns the channel.
  const SoundChannel* voice = t.voiceChannel.get();
  // A ready channel counts here, although CueChannelLive leaves it out.
  const bool voiceLive = voice && voice->state.load() != kSoundStopped;
  out.U32(voiceLive ? 1 : 0);
  if (voiceLive) {
    // The slot count stands for "no cue has this channel", and the restore then sets no current
    // voice.
    int32_t index = kSavedGlyphSlots;
    for (int32_t i = 0; i < kSavedGlyphSlots; ++i) {
      const TextVoiceCue* cue = t.voiceCue[size_t(i)].get();
      if (cue && cue->sound.get() == voice) {
        index = i;
        break;
      }
    }
    out.I32(index);
  }
  for (const auto& cue : t.voiceCue) {
    const bool live = CueChannelLive(cue.get());
    out.U32(live ? 1 : 0);
    if (!live) continue;
    const SoundChannel& c = *cue->sound;
    out.U8(c.state.load());
    for (int32_t w : {c.volume.load(), c.frequency.load(), c.pan.load(), static_cast<int32_t>(c.playedBytes.load()),
                      c.compulsorySuspend.load()})
      out.I32(w);
  }
}

bool ReadTextObjectRecord(ByteReader& in, TextObjectRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  for (int32_t* w : {&r.revealAll, &r.logToBacklog, &r.showWaitIcons, &r.segmentLogged, &r.revealedSinceWait,
                     &r.index, &r.pendingClear, &r.reserved})
    *w = in.I32();
  // Checked before either table is sized, so that a short record fails early.
  if (!in.NeedRecords(2 * kSavedGlyphSlots, 4, 2 * kSavedGlyphSlots)) return false;
  r.waitState.resize(kSavedGlyphSlots);
  r.pauseAt.resize(kSavedGlyphSlots);
  for (int32_t& w : r.waitState) w = in.I32();
  for (int32_t& w : r.pauseAt) w = in.I32();
  r.scriptIndex = in.I32();
  r.scriptThread = in.I32();
  r.scriptBlock = in.U32();
  if (!ReadRecordFlag(in, r.voicePlaying)) return false;
  // Without a playing voice no index was written; the slot count stands in and passes the range
  // check below.
  r.voiceIndex = r.voicePlaying ? in.I32() : kSavedGlyphSlots;
  // The index is later used on the slot tables and must lie inside them. The voice index may equal
  // the slot count, and the script index may be -1, both meaning none.
  if (!in.ok() || r.index < 0 || r.index >= kSavedGlyphSlots || r.voiceIndex < 0 || r.voiceIndex > kSavedGlyphSlots ||
      r.scriptIndex < -1 || r.scriptIndex >= kSavedGlyphSlots || (r.scriptThread != -1 && r.scriptThread != 1))
    return false;
  // The reveal knows four states: 0 no wait, 1 pending, 2 waiting for a click, 3 auto wait.
  for (int32_t w : r.waitState)
    if (w < 0 || w > 3) return false;
  r.cues.resize(kSavedGlyphSlots);
  for (VoiceCueRecord& cue : r.cues) {
    if (!ReadRecordFlag(in, cue.present)) return false;
    if (!cue.present) continue;
    cue.state = in.U8();
    for (int32_t* w : {&cue.volume, &cue.frequency, &cue.pan, &cue.playedBytes, &cue.compulsorySuspend}) *w = in.I32();
    if (!in.ok()) return false;
  }
  return in.ok();
}

// Replays the reveal to rebuild the images, then writes the saved values over what the replay
// changed, and last puts back the voices. A present record fails on a node without a text object.
bool RestoreTextObjectRecord(SceneNode& node, const TextObjectRecord& r) {
  if (!r.present) return true;
  TextObject* text = node.textObject.get();
  if (!text) return false;
  TextObject& t = *text;
  const auto copyTables = [&t, &r] {
    std::copy(r.waitState.begin(), r.waitState.end(), t.waitState.begin());
    // A negative pause becomes 0, which the reveal takes as no pause.
    for (size_t i = 0; i < t.pauseAt.size(); ++i) t.pauseAt[i] = std::max(0, r.pauseAt[i]);
  };
  copyTables();
  // The replayed text starts at its first glyph: one glyph per step while the
  // load runs (its waits pass), never more steps than the text has glyph slots.
  for (int32_t step = 0; t.index < r.index && step < kSavedGlyphSlots; ++step) {
    // One step may move the index by several slots or not at all, so the loop watches the index
    // and the step count separately.
    if (UpdateTextDisplay(node) == 0) {
      t.index = r.index;  // the text ended early: the saved count holds
      break;
    }
  }
  // The replay zeroes the waits and pauses it passes: a slot saved with wait state 2 holds 0 by
  // now. The second copy brings them back.
  copyTables();
  // The steps above also write these fields, so the saved values can only go in after the loop.
  t.revealAll = r.revealAll;
  t.logToBacklog = r.logToBacklog;
  t.showWaitIcons = r.showWaitIcons;
  t.segmentLogged = r.segmentLogged;
  t.revealedSinceWait = r.revealedSinceWait;
  t.index = r.index;
  t.pendingClear = r.pendingClear;
  // Only the slot of the script block returns here; RestartRestoredTextBlock starts the block
  // itself from its saved id.
  t.scriptIndex = r.scriptIndex;
  // This reads the wait state at the current index, so both must be restored before the call. It
  // acts only on state 2, noting the click events afresh and showing the wait icon.
  ResumeRestoredTextWait(node);

  for (int32_t i = 0; i < kSavedGlyphSlots; ++i) {
    const VoiceCueRecord& saved = r.cues[size_t(i)];
    // A cue that was not live when saved keeps whatever the replay gave it.
    if (!saved.present) continue;
    TextVoiceCue* cue = t.voiceCue[size_t(i)].get();
    // A cue saved as live must exist again after the replay; otherwise the restore fails with the
    // remaining slots untouched.
    if (!cue || !cue->sound) return false;
    SoundChannel& c = *cue->sound;
    c.volume.store(saved.volume);
    c.frequency.store(saved.frequency);
    c.pan.store(saved.pan);
    c.playedBytes.store(static_cast<uint32_t>(saved.playedBytes));
    c.compulsorySuspend.store(saved.compulsorySuspend);
    c.state.store(saved.state);
    // Called once all values are stored, so that the channel is reapplied with the complete saved
    // set.
    if (!ReapplySoundChannel(&c)) return false;
  }
  if (r.voicePlaying && r.voiceIndex < kSavedGlyphSlots) {
    if (TextVoiceCue* cue = t.voiceCue[size_t(r.voiceIndex)].get(); cue && cue->sound) {
      // The node keeps its voice as the reveal made it keep it: the node's
      // own sound section is that channel's.
      t.currentCue = cue;
      t.voiceChannel = cue->sound;
      // The node shares the channel with the cue, and naming the node as owner makes the ownership
      // check of the sound section pass.
      node.soundChannel.ptr = cue->sound;
      node.soundChannel.owner = &node;
    }
  }
  return true;
}

}  // namespace orv
