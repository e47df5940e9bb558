// The text-wait icon: one small animation per screen (normal and system
// screen), shown where text waits for a click and while auto mode runs, and
// drawn by the render pass on top of the scene. Its frames come from the text
// icon lists; the icon shows them through its own sprites, placed at the icon's
// position.
#pragma once

#include <cstdint>

namespace orv {

// Frame advance per update pass, 16.16: a quarter frame.
inline constexpr int32_t kWaitIconStep = 0x4000;

// What the icon record holds (tests and the save snapshot read it).
struct WaitIconState {
  int32_t x = 0, y = 0;
  int32_t alpha = 255;
  int32_t type = 0;  // 0 none, 1 page, 2 line, 3 auto mode
  uint32_t position = 0;  // 16.16 frame index
  int32_t step = kWaitIconStep;
  int32_t lastIndex = -1;  // frame drawn last, -1 none
  int32_t frameCount = 0;
};

// The current screen's icon: type 0 hides it; 1, 2 or 3 (255 for 3) shows that
// icon's frames from the first, at the icon's position. Any other type hides
// it. The area of the frame shown before is marked dirty. Returns 1.
int SetWaitIcon(int32_t type);
// The normal screen's icon, only when type is its current type or 255 (the
// auto-mode icon, set up with opacity 0); the first frame's area is marked
// dirty. Returns 1.
int SetAutoModeIcon(int32_t type);
// The current screen's icon position; both "$SYSTEM_position_x_text_icon" and
// "$SYSTEM_position_y_text_icon" set (not -32768) win over the one given.
int SetWaitIconPosition(int32_t x, int32_t y);
// Re-shows the icons that show the frames of kind (after their list changed).
void RestartWaitIcons(int32_t kind);

// Update pass: moves the screen's icon on by its step; 1 when a new frame is
// shown (its area marked dirty). Nothing while the text window is hidden or the
// frame layer holds a frame.
int AdvanceWaitIcon(int screen);
// Render pass: draws the screen's icon frame straight into the frame buffer;
// 1 when drawn. Nothing while the text window is hidden, the text icons are
// disabled, before a frame was shown or without frames.
int DrawWaitIcon(int screen);

WaitIconState GetWaitIconState(int screen);
// Hides both icons and forgets their positions (game start, tests).
void ResetWaitIcons();

}  // namespace orv
