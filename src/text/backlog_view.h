// The backlog view: the page of the history that a backlog node draws, its
// voice icons (hover, press, replay) and its scrolling. The page shows
// row_max rows ending -scrollOffset rows before the newest one; a scrollbar
// bound to the node drives the scrolling operations (scene/backlog_slider.h).
//
// The view's state belongs to the frame thread: everything here but
// InvalidateBacklogRect, BacklogShown and CloseBacklog runs under the scene
// lock (the draw and text slots, the creation core, the scrollbar, the node's
// release).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Layout values, read from the "$SYSTEM_backlog_..." variables when the
// backlog node is made.
struct BacklogLayout {
  int32_t rowMax = 17;          // rows per page
  int32_t voiceIconX = 82;      // x of the voice icons, the area's left edge
  int32_t positionX = 120;      // x of a row's first character
  int32_t positionY = 100;      // y of the first row
  int32_t rowInterval = 24;     // pixels from one row to the next
  int32_t characterWidth = 19;  // pixels from one character to the next
};
BacklogLayout GetBacklogLayout();

// Pointer states of a row's voice icon.
enum : int32_t {
  kBacklogIconHover = 0x10,
  kBacklogIconPressed = 0x1000,
  kBacklogIconReleased = 0x10000,  // released over the icon: a replay is asked for
};

// The voice-icon frames from "pattern#count" (start-up); none when the value
// names none. The rows' icon objects show the first three frames (frame 0
// stands in for a missing second or third).
void LoadBacklogVoiceIcons(std::string_view value);
void ReleaseBacklogVoiceIcons();
// Shutdown: the icons and the page's font go.
void FreeBacklogView();
int BacklogVoiceIconFrameCount();

// The creation core's step: refused (0) while the view is shown; reads the
// layout, places the rows' icons, opens the view on the newest page and marks
// its area dirty. 1.
int BuildBacklogRows();
// The draw slot: draws the page's glyphs and voice icons, and replays a voice
// whose icon was released over. 0 when the history is empty, else 1.
int DrawBacklogPage();
// Re-places the page's voice icons and updates their look and pointer state
// from the pointer and inputPressFlag.
void RedrawBacklog();
// When shown and changed, marks the backlog area dirty. Returns shown.
int InvalidateBacklogRect();
// The backlog node's release: the view closes and its state is cleared.
void ResetBacklogView();
// Closes the view: shown 0, "$SYSTEM_backlog_enable" 0.
void CloseBacklog();
int BacklogShown();
int BacklogChanged();
// The backlog area (the dirty rectangle of the whole view).
void MarkBacklogAreaDirty();

// Row scrolling, each returning 1 when it moved, 0 when the view is not
// shown, there is nothing to do or the view was closed (moving past the
// newest row closes it).
enum BacklogScroll {
  kBacklogLineUp,
  kBacklogLineDown,
  kBacklogPageUp,
  kBacklogPageDown,
  kBacklogToOldest,
  kBacklogToNewest,
};
int ScrollBacklog(BacklogScroll op);
// A drag: r in 0..1 from the newest (0) to the oldest row (1). 1 when it moved.
int ScrollBacklogToFraction(double r);
// The track position of the thumb: trackLength x rows back / (R - n), 0 when
// the history fits one page.
int32_t BacklogThumbPosition(int32_t trackLength);
int32_t BacklogScrollOffset();
int32_t BacklogDrawTop();

// Voice replays, installed by the composition root over the sound channels:
// replay makes and plays a VOICE channel for the path (letting the previous
// replay go), release lets the last replay go.
struct BacklogVoiceHooks {
  void (*replay)(std::string_view path) = nullptr;
  void (*release)() = nullptr;
};
BacklogVoiceHooks& GetBacklogVoiceHooks();

// Tests: a row's pointer state and icon frame on the current page.
int32_t BacklogRowPointerState(int row);
int32_t BacklogRowIconFrame(int row);
bool BacklogRowHasVoice(int row);

}  // namespace orv
