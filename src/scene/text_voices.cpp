/*
 * Starts, paces, logs and stops the voices that belong to texts. A cue reached at the text's index
 * becomes a playing channel that both the text and its node hold; the per-frame check and the stop
 * routine go by the node's hold on it. Channel calls for playing, stopping and length go through
 * one replaceable table, g_ops. Starting a voice sets the engine's voice progress event, and a
 * voice found to have ended resets it.
 */
#include "scene/text_voices.h"

#include "core/engine_state.h"
#include "core/settings.h"
#include "core/scene_lock.h"
#include "media/sound_channel.h"
#include "scene/draw_list.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/sound_node.h"
#include "scene/text_reveal.h"
#include "scene/text_reveal_internal.h"
#include "text/text_object.h"

namespace orv {

namespace {

TextVoiceOps DefaultOps() {
  return {PlaySoundChannel, StopSoundChannel, IsSoundChannelPlaying,
          [](const SoundChannel* channel) { return channel ? channel->lengthMs : 0u; }};
}

TextVoiceOps g_ops = DefaultOps();

// 。「」？！ do not count for the voice's pace.
bool CountsForVoice(uint32_t code) {
  // The values are the characters' double-byte Shift_JIS codes.
  return code != 0x8142 && code != 0x8175 && code != 0x8176 && code != 0x8148 && code != 0x8149;
}

void LogCue(const TextObject& t, const TextVoiceCue& cue, const RevealFrame& f) {
  if (!t.logToBacklog || f.loading) return;
  if (auto append = GetTextRevealHooks().appendBacklogVoice)
    append(cue.speakerClass, cue.sound ? std::string_view(cue.sound->path) : std::string_view());
}

}  // namespace

TextVoiceOps& GetTextVoiceOps() { return g_ops; }
void ResetTextVoiceOps() { g_ops = DefaultOps(); }

bool VoicePlaying(const SoundChannel* channel) { return channel && g_ops.playing(channel) != 0; }

void StopVoice(SoundChannel* channel) {
  if (channel) g_ops.stop(channel);
}

void ForgetNodeVoice(SceneNode& node) { node.soundChannel.Reset(); }

// Example: 3200 ms and 10 counted glyphs give (3200 - 200) / 10 = 300 ms each. The division cuts,
// so a very short voice can give 0 too, which VoiceCueStep takes as no pace.
int32_t VoiceSyncInterval(const TextObject& t, int32_t i, uint32_t lengthMs) {
  int64_t count = 0;
  int positionsInARow = 0;
  bool lineEndless = false;
  for (int32_t j = i; j < kTextSlots && !IsEmptyTextSlot(t, j); ++j) {
    if (HasGlyph(t, j)) {
      positionsInARow = 0;
      lineEndless = false;
      if (CountsForVoice(t.glyphs[j].code)) ++count;
      continue;
    }
    if (t.sourcePosition[j] == 0) continue;
    // Two or more position slots without a glyph between them end the page only if at least one is
    // not a line end; line ends alone, such as blank lines, are passed.
    lineEndless = lineEndless || !t.lineEnd[j];
    if (++positionsInARow >= 2 && lineEndless) break;  // the page ends here
  }
  if (count == 0) return 0;
  const int64_t length = lengthMs > 200 ? int64_t{lengthMs} - 200 : int64_t{lengthMs};
  return static_cast<int32_t>(length / count);
}

bool VoiceCueStep(SceneNode& node, TextObject& t, const RevealFrame& f) {
  const int32_t i = t.index;
  TextVoiceCue* cue = t.voiceCue[i].get();
  // A cue is handled once: the index may stay at it for many steps. A cue of
  // MODE=OFF does not play but still goes to the backlog.
  if (!cue || cue->handled) return false;
  if (!f.skip && cue->mode == 1) {
    // The previous voice's pace is dropped first, so a cue that yields no interval leaves the text
    // at its own speed.
    t.voiceSyncInterval = 0;
    if (!f.loading) {
      if (SoundChannel* playing = node.soundChannel.get()) {
        StopVoice(playing);
        ForgetNodeVoice(node);
        Engine().voiceProgressEvent.Reset();
      }
      if (cue->sound && IsVoiceEnabled(cue->speakerClass)) {
        // Must run before the play and the Set: it resets the progress event, and once the node
        // held the new channel it could stop that one as well.
        StopTextVoices();
        g_ops.play(cue->sound.get());
        Engine().voiceProgressEvent.Set();
        t.currentCue = cue;
        t.voiceChannel = cue->sound;
        node.soundChannel.ptr = cue->sound;
        node.soundChannel.owner = &node;
      }
    }
    // Reached even when nothing was started, so a load can work out the pace from a channel the
    // text already holds, without sound.
    if (t.voiceChannel) {
      const int32_t interval = VoiceSyncInterval(t, i, g_ops.lengthMs(t.voiceChannel.get()));
      if (interval != 0) t.voiceSyncInterval = interval;
    }
  }
  LogCue(t, *cue, f);
  cue->mode = 0;
  cue->handled = 1;
  return true;
}

bool NodeVoiceStep(SceneNode& node, const RevealFrame& f) {
  SoundChannel* voice = node.soundChannel.get();
  if (!voice || !node.textObject) return false;
  if (VoicePlaying(voice)) {
    // True is answered only while the voice plays on; stopping it for a skip and forgetting an
    // ended one both answer false.
    if (!f.skip) return true;
    StopVoice(voice);
    ForgetNodeVoice(node);
    return false;
  }
  ForgetNodeVoice(node);
  Engine().voiceProgressEvent.Reset();
  return false;
}

// Leaves the same marks as VoiceCueStep, so a cue logged here is neither logged again nor played
// when the index stands on it.
void PassVoiceCueWhileSkipping(TextObject& t, int32_t i, const RevealFrame& f) {
  TextVoiceCue* cue = t.voiceCue[i].get();
  if (!cue || cue->handled) return;
  LogCue(t, *cue, f);
  cue->mode = 0;
  cue->handled = 1;
}

int StopTextVoices() {
  for (SceneNode* node : CurrentDrawList().entries) {
    SoundChannel* voice = node->soundChannel.get();
    // A voice that has already ended stays with its node here; NodeVoiceStep is what forgets it.
    if (!node->textObject || !voice || voice->kind != kSoundTypeVoice || !VoicePlaying(voice)) continue;
    StopVoice(voice);
    ForgetNodeVoice(*node);
    Engine().voiceProgressEvent.Reset();
  }
  return 1;
}

int32_t TextVoiceLevelAt(std::string_view path, int32_t ownerKey, std::string_view voice) {
  if (path.empty()) return 0;
  SceneLockGuard lock;
  const SceneNode* node = FindNodeByPath(FindFirstTopNode(ownerKey), path);
  if (!node || !node->textObject) return 0;
  const TextObject& t = *node->textObject.get();
  SoundChannel* playing = node->soundChannel.get();
  // The node's sound is its text's voice while that plays (step 7 sets both).
  if (!playing || !t.currentCue || t.voiceChannel.get() != playing || !VoicePlaying(playing)) return 0;
  // An empty voice is found in any name, so it matches whichever cue is playing.
  if (t.currentCue->name.find(voice) == std::string::npos) return 0;
  return NodeSoundLevel(*node);
}

}  // namespace orv
