// The reveal of a laid-out text, one step per frame: glyphs appear when their
// time has come; pauses, click waits and auto-mode waits are kept by polling
// input with zero time-outs; voices start and pace the text; script blocks in
// the text run on their own threads; the text goes to the backlog and to
// "$SYSTEM_last_text". The step never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/thread_table.h"

namespace orv {

struct SceneNode;
struct SoundChannel;
struct ScriptFileSlot;

// The text-process slot of text nodes: -4 busy, 1 progressed, 0 finished (1 at
// once for a node without text).
int UpdateTextDisplay(SceneNode& textNode);
// Starts the script block of the current index on its own thread: 1, or 0 when
// the thread cannot be started. Nothing in state 514.
int StartTextScriptBlock(SceneNode& textNode);
// A restored text whose current glyph waits for a click waits again as it did
// when saved: the click events, the waiting flag and (when the text shows
// them) its wait icon.
void ResumeRestoredTextWait(SceneNode& textNode);
// After a load: the script block that ran on its own thread from the text's
// current glyph when the game was saved (savedBlockId, the identity the block
// had then) runs on again from where it stood, and the reveal waits for it as
// before. 1 when it runs, 0 when no such block exists or no thread started.
int RestartRestoredTextBlock(SceneNode& textNode, uint32_t savedBlockId);
// Installs UpdateTextDisplay as the routine of the text-process slot.
void RegisterTextRevealSlot();

// Work of the script layer that the reveal calls; empty entries do nothing and
// answer 0 (a block start then starts nothing).
struct TextRevealHooks {
  // The read flag of a position of a script file's text.
  int (*readFlag)(const ScriptFileSlot* file, size_t position) = nullptr;
  // "$SYSTEM_last_text": 0 empties it, any other code is appended.
  int (*appendLastText)(uint32_t code) = nullptr;
  // Shows a hidden text window again.
  void (*showTextWindow)() = nullptr;
  // Starts, on its own thread, the block whose body starts at bodyStart in the
  // owner's chain of script contexts. found tells whether such a block exists;
  // the thread (kNoThread when it could not start) and the block come back.
  ThreadHandle (*startTextBlock)(int32_t ownerKey, size_t bodyStart, bool* found, void** block) = nullptr;
  // Runs on, on its own thread, the block that a load gave back under the
  // identity it had when saved, from where it stood. The thread (kNoThread
  // when no such block exists or the thread could not start) and the block
  // come back.
  ThreadHandle (*restartTextBlock)(uint32_t savedBlockId, void** block) = nullptr;
  // A voice entry into the backlog: the speaker's class and the voice file.
  void (*appendBacklogVoice)(std::string_view speakerClass, std::string_view path) = nullptr;
};
TextRevealHooks& GetTextRevealHooks();

// How the reveal reaches a voice channel: play, stop, playing and length in
// ms. The sound output by default; tests put a fake channel behind it.
struct TextVoiceOps {
  int (*play)(SoundChannel* channel);
  int (*stop)(SoundChannel* channel);
  int (*playing)(const SoundChannel* channel);
  uint32_t (*lengthMs)(const SoundChannel* channel);
};
TextVoiceOps& GetTextVoiceOps();
void ResetTextVoiceOps();

// Click waits a text has begun, and whether some text waits for a click now
// (for the whole-game runner, which waits for the game to wait for input).
uint64_t TextClickWaitsBegun();
bool TextWaitingForClick();

}  // namespace orv
