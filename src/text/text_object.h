// The laid-out text of a text node: every glyph already placed in the node's
// image, and beside it, per glyph index, what the reveal does on reaching that
// index (waits, pauses, interval changes, page clears, voices, script blocks,
// ruby, backlog line ends). Made by the layouts, changed afterwards only by the
// reveal, the node verbs and the save snapshot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/thread_table.h"
#include "text/font_object.h"
#include "text/glyph_raster.h"
#include "text/text_icons.h"  // WaitKindPage, WaitKindLine

namespace orv {

struct Image;
struct ImageObject;
struct SoundChannel;
struct SpriteGeometry;
struct ScriptFileSlot;

// Glyph slots and ruby slots of one text.
inline constexpr int32_t kTextSlots = 2048;

// The voice cue of a VOICE tag.
struct TextVoiceCue {
  int32_t mode = 1;                     // 1 play, 0 off (also once the reveal handled it)
  int32_t handled = 0;                  // 1 once the reveal has played and logged it
  std::string name;                     // at most kVoiceNameMax bytes
  std::string speakerClass;             // at most kVoiceClassMax bytes
  std::shared_ptr<SoundChannel> sound;  // owned
};
inline constexpr size_t kVoiceNameMax = 31;
inline constexpr size_t kVoiceClassMax = 32;

// The eight shifted geometries of an outlined text's drawing (left, right,
// down, up, left-down, left-up, right-down, right-up).
inline constexpr int kOutlineShiftCount = 8;

template <class T>
using PerGlyph = std::array<T, kTextSlots>;

struct TextObject {
  int32_t revealAll = 0;
  int32_t ownsSource = 0;
  int32_t logToBacklog = 1;
  int32_t showWaitIcons = 1;
  int32_t pushText = 0;
  int32_t segmentLogged = 0;
  int32_t preMode = 0;
  int32_t hasVoice = 0;
  int32_t vertical = 0;
  int32_t revealedSinceWait = 0;
  int32_t index = 0;  // during layout the slots used; the reveal's current glyph after it
  int32_t span = 0;
  int32_t interval = 0;
  int32_t autoWaitUnit = 0;
  int32_t voiceSyncInterval = 0;
  int32_t pendingClear = -1;
  int32_t widthLimit = 0;
  int32_t heightLimit = 0;
  uint32_t lastStepTime = 0;
  int32_t rubyPendingIndex = -1;
  int32_t rubyDrawn = 0;
  int32_t segmentRead = 0;
  int32_t ownerKey = -1;  // owner id of the script context that made the text

  std::string ownedSource;  // CreateText's copy of its string
  std::string_view source;  // the text: the copy, or a range of a script file's text
  size_t cursor = 0;        // the layout's read position in source

  PerGlyph<int32_t> waitState{};  // 0 none, 1 pending, 2 waiting for input, 3 auto wait
  std::array<int32_t, 4> waitEvents{};  // the event codes of the current click wait
  // How often each of those events had been set when the wait began, and
  // whose events they are (0 the normal screen's, 1 the system screen's, -1
  // none taken): a press released before the next step looked still counts.
  std::array<uint64_t, 4> waitEventSets{};
  int32_t waitEventScreen = -1;
  int32_t scriptIndex = -1;
  ThreadHandle scriptThread = kNoThread;
  void* scriptBlock = nullptr;  // the running ScriptBlock (script side)

  FontObject font;
  const ScriptFileSlot* scriptFile = nullptr;  // LoadText: the file the text comes from

  PerGlyph<int32_t> waitIconKind{};
  PerGlyph<GlyphSlot> glyphs{};
  PerGlyph<GlyphSlot> rubyGlyphs{};
  PerGlyph<int32_t> intervalAt{};     // -1 none
  PerGlyph<int32_t> pauseAt{};
  PerGlyph<int32_t> rubyFirst{};      // -1 none
  PerGlyph<int32_t> rubyBaseCount{};
  PerGlyph<int32_t> rubyCount{};
  PerGlyph<int32_t> lineEnd{};
  PerGlyph<int32_t> clearBefore{};
  PerGlyph<int32_t> outlineFlagsAt{};
  PerGlyph<uint32_t> textColourAt{};
  PerGlyph<uint32_t> outlineColourAt{};
  PerGlyph<size_t> sourcePosition{};  // 0 none
  PerGlyph<size_t> scriptAt{};        // 0 none

  std::shared_ptr<SoundChannel> voiceChannel;
  const TextVoiceCue* currentCue = nullptr;
  PerGlyph<std::unique_ptr<TextVoiceCue>> voiceCue;

  ImageObject* textImage = nullptr;  // the node's image (not owned)
  Image* outlineImage = nullptr;     // owned; only for an outlined font
  // Owned; only for an outlined font.
  std::unique_ptr<std::array<SpriteGeometry, kOutlineShiftCount>> outlineGeometries;

  int (*freeRoutine)(TextObject** text) = nullptr;

  TextObject();
  ~TextObject();
  TextObject(const TextObject&) = delete;
  TextObject& operator=(const TextObject&) = delete;
};

// Releases every glyph and ruby image, every voice cue with its channel, the
// outline image and the object, and sets the reference to none. 0 when it
// already was none.
int FreeTextObject(TextObject** text);

// Whether slot i ends the text: no glyph and no mark of any kind.
bool IsEmptyTextSlot(const TextObject& text, int32_t i);

// Work of higher layers that the text layer calls; empty entries do nothing.
struct TextHooks {
  // A channel of type "VOICE" for the file, or none.
  std::shared_ptr<SoundChannel> (*makeVoiceChannel)(std::string_view file) = nullptr;
  // Marks a position of a script file's text as read.
  void (*markRead)(const ScriptFileSlot* file, size_t position) = nullptr;
  // The scanners of script text: the "}" closing a brace count started at
  // pos (npos when none); "//" or "/*" at pos; moving over one comment or
  // line end.
  size_t (*findBlockEnd)(std::string_view text, size_t pos) = nullptr;
  bool (*atCommentStart)(std::string_view text, size_t pos) = nullptr;
  bool (*skipCommentOrLineEnd)(std::string_view text, size_t& pos) = nullptr;
  // The wait icon placed right after a revealed glyph (screen position).
  void (*setWaitIconPosition)(int32_t x, int32_t y) = nullptr;
  // A revealed glyph's code appended to the backlog.
  void (*appendBacklogChar)(uint32_t code) = nullptr;
};
TextHooks& GetTextHooks();

}  // namespace orv
