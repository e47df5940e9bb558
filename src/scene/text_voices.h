// The voices of text nodes: the voice cue a text reaches, the voice a text node
// keeps while it plays, and stopping the voices of every text node of the
// current screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct SoundChannel;
struct TextObject;
struct RevealFrame;

bool VoicePlaying(const SoundChannel* channel);
void StopVoice(SoundChannel* channel);
// The node no longer keeps its voice (the channel stays with its cue).
void ForgetNodeVoice(SceneNode& node);

// Step 7: the cue at the current index starts its voice (not while skipping,
// loading or when its speaker's voice is switched off), paces the text to the
// voice's length and goes to the backlog; a cue is handled once. True when
// there was one to handle.
bool VoiceCueStep(SceneNode& node, TextObject& t, const RevealFrame& f);
// Step 8: a node voice that plays on keeps the step busy; skipping stops it;
// one that ended is forgotten. True when something happened.
bool NodeVoiceStep(SceneNode& node, const RevealFrame& f);
// A cue passed by skipping: logged, not played.
void PassVoiceCueWhileSkipping(TextObject& t, int32_t i, const RevealFrame& f);

// Stops the playing voice of every text node of the current screen. 1.
int StopTextVoices();

// SoundAmplitude asked to match a voice: the level of the sound of the node at
// path in the owner's tree, kept only while that node's text plays a voice
// whose name contains `voice`; else 0. Takes the scene lock.
int32_t TextVoiceLevelAt(std::string_view path, int32_t ownerKey, std::string_view voice);

// The per-glyph interval that spreads the glyphs from i to the end of the page
// over the voice's length (less 200 ms when longer); 0 without glyphs to count.
int32_t VoiceSyncInterval(const TextObject& t, int32_t i, uint32_t lengthMs);

}  // namespace orv
