// The presenter: the 1024x576 frame buffer that the compositor draws into, the
// dirty rectangle (the union of what changed since the last present), frame
// pacing, and the display backend that shows the dirty part.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/zeroed_array.h"

namespace orv {

struct ImageObject;

inline constexpr int kFrameWidth = 1024;
inline constexpr int kFrameHeight = 576;
// The frame surface has 96 rows above the picture (the 4:3 full-screen layout),
// the picture, 96 rows below and 2 spare rows.
inline constexpr int kDibSurfaceRows = 770;
inline constexpr int kFrameTopRows = 96;
inline constexpr int kFrameStrideBytes = kFrameWidth * 4;

// x0, y0, x1, y1; all four -1 = nothing dirty.
struct DirtyRect {
  int32_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  bool Empty() const { return x0 == -1 && y0 == -1 && x1 == -1 && y1 == -1; }
  bool operator==(const DirtyRect&) const = default;
};

// A 32-bit surface: rows of B,G,R,A pixels with a row table. The 1024x576
// frame surface has 770 rows; other sizes have two spare rows.
struct DibSurface {
  int32_t width = 0, height = 0;
  int32_t pictureRowOffset = 0;  // 96 for the 1024x576 surface
  ZeroedArray<uint32_t> bits;
  std::vector<uint32_t*> rows;
};
void CreateDibSurface(DibSurface& surface, int width, int height);

// Frame pacing: intervals (ms) and rates (frames per second).
inline constexpr int kFrameRateCount = 13;
inline constexpr int kDefaultFrameRateIndex = 4;  // 60 fps, 16 ms
struct FrameRateTable {
  int32_t intervalMs[kFrameRateCount];
  double rate[kFrameRateCount];
};
const FrameRateTable& GetFrameRateTable();
int FrameRateIndex();
int32_t FrameIntervalMs();
double FrameRate();

// What a display backend shows: the picture (row 0 at picture, rows
// kFrameWidth pixels apart) and the rectangle to show, already clamped to the
// picture (x1 and y1 exclusive). Backends run on the thread that presents (the
// frame thread), so they must never wait for the main thread.
class DisplayBackend {
public:
  virtual ~DisplayBackend() = default;
  virtual void Show(const uint32_t* picture, const DirtyRect& rect) = 0;
  // The whole picture is black (the frame surface was just made): a backend
  // that can show black without reading the picture does so.
  virtual void ShowBlank(const uint32_t* picture) { Show(picture, DirtyRect{0, 0, kFrameWidth, kFrameHeight}); }
  // The 460x30 menu-bar picture.
  virtual void ShowSubWindow(const uint32_t*, int, int) {}
  // A box (x1 and y1 exclusive) of the full-screen surface that a scaler has
  // just written: shown 1:1 at the same place in the full-screen picture.
  virtual void ShowScaled(const DibSurface&, const DirtyRect&) {}
  // How the shown picture lies on the output; set on every switch of window
  // and full screen.
  virtual void SetDisplayForm(int /*DisplayForm*/) {}
};

// How the display places the picture:
enum DisplayForm : int {
  kFormWindow = 0,        // the 1024x576 picture fills the window
  kFormFourThree = 1,     // full screen, the 4:3 layout (the picture 96 rows down a 1024x768 frame)
  kFormInterpolated = 2,  // full screen, the picture drawn filtered into the 16:9 rectangle
  kFormScaled = 3,        // full screen, the full-screen surface shown 1:1 in the 16:9 rectangle
};
// Installs the backend (null = none: presents only empty the rectangle). The
// presenter does not own it.
void SetDisplayBackend(DisplayBackend* backend);
DisplayBackend* GetDisplayBackend();

// The presenter operations of the current display mode.
struct PresenterOps {
  void (*present)(const DirtyRect& dirty);
  uint32_t* (*lock)(int& width, int& height);  // the picture's first row
  void (*unlock)();
  uint32_t* (*lockSubWindow)(int& width, int& height);
  void (*presentSubWindow)();
  void (*clear)();
};
// The window-mode operations.
void PresentCopy(const DirtyRect& dirty);
uint32_t* LockFrameBufferCopy(int& width, int& height);
void UnlockFrameBufferCopy();
uint32_t* LockSubWindowBuffer(int& width, int& height);
void PresentSubWindow();
void ClearFrameBufferCopy();
PresenterOps WindowPresenterOps();
// Replaces the operations (the full-screen modes); the menu-bar operations stay.
void SetPresenterOps(const PresenterOps& ops);
PresenterOps GetPresenterOps();
// True when the present operation is the plain copy of the window mode.
bool IsPlainCopyPresenter();

// Start-up and shutdown steps. InitPresenter makes the surfaces, clears the
// frame and presents it whole; ReleasePresenter also releases the VIDEO and
// SCENE captures kept for system screens (compositor/screen_capture.h).
int InitPresenter();
int ReleasePresenter();
bool IsPresenterReady();

// The full-screen picture that the scalers draw: its size, the scales from the
// frame to it (width / 1024, height / 576) and the 16.16 steps back from it to
// the frame (1024 x 65536 / width, 576 x 65536 / height).
struct FullScreenScale {
  int width = kFrameWidth, height = kFrameHeight;
  double scaleX = 1.0, scaleY = 1.0;
  uint32_t stepX = 0x10000, stepY = 0x10000;
};
// Makes the full-screen surface for a picture of width x height (kept when the
// size is the same) and sets the scales. Under the scene lock.
void SetFullScreenPicture(int width, int height);
FullScreenScale GetFullScreenScale();
// Runs fn with the full-screen surface held, so that a new size never replaces
// it while a scaler writes it.
void WithFullScreenSurface(const std::function<void(DibSurface&, const FullScreenScale&)>& fn);
// The present operations of the full-screen forms.
void PresentGdiStretch(const DirtyRect& dirty);
void PresentGdiStretchSmooth(const DirtyRect& dirty);
void PresentDirect3D(const DirtyRect& dirty);
// Chooses the operations for the window (0) or full screen (1) by the aspect
// value ("$SYSTEM_video_aspect_fixed"): 0 the 4:3 layout with the plain copy,
// 1 interpolation by the display, 2 nearest and 3 bilinear stretching. A
// failed choice (mode 1 without a hardware presenter) leaves the previous
// operations and returns 0.
int SelectPresenter(int fullScreen);
// 32 in a window, the desktop's bits per pixel in full screen.
int PresenterBitsPerPixel();
void SetPresenterBitsPerPixel(int bits);

// The whole 1024x770 surface, and the picture's first row in it (row 0 in a
// window, row 96 in the 4:3 full-screen layout).
DibSurface& GetDibSurface();
void SetPictureTopRow(int row);
uint32_t* FramePicture();

// Locks the frame buffer for drawing: marks the frame changed and hands out the
// picture's first row (rows kFrameWidth pixels apart), its size and the dirty
// rectangle.
struct FrameLock {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  DirtyRect dirty;
};
FrameLock LockFrameBuffer();
void UnlockFrameBuffer();
// Zeroes the picture through the current clear operation.
void ClearFrameBuffer();
// Zeroes the dirty rectangle of the picture, what a frame redraws; a display
// mode with a clear operation of its own clears through it.
void ClearFrameBufferDirtyPart();

// Dirty rectangle. Every call widens the union's right and bottom edges by 2.
// It lives under the presenter's own small lock.
void AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h);
// Adds the bounding box of four screen corners, limited to a clip box.
void AddDirtyRectOfCorners(const int32_t cornerX[4], const int32_t cornerY[4], int32_t clipX, int32_t clipY,
                           int32_t clipW, int32_t clipH);
// Adds the screen box of an image object's quad, limited to its clip box
// (the whole screen in skip mode).
void AddDirtyRectOfImage(const ImageObject* object);
void MarkWholeScreenDirty();
DirtyRect GetDirtyRect();
void SetDirtyRect(const DirtyRect& rect);
void ClearDirtyRect();
bool IsDirtyRectEmpty();
bool FrameChanged();

// Shows the dirty part when the frame changed (only in engine states 256 and
// 400 unless forced), empties the rectangle and paces the frame. -1 in skip
// mode (no pacing), else PaceFrame's result.
int PresentFrame(bool force);
// The showing half of PresentFrame, without the state check and the pacing.
void ShowDirtyPart();
// Waits on the quit and state-changed events until the next frame is due: a
// frame interval (scaled by the play speed) after the current frame began.
// The next frame counts as begun when it returns. Returns the ms waited.
int PaceFrame();
// Restarts the pacing clock.
void ResetFrameClock();
// The frame being built begins now: the pacing and the animations of the frame
// count from this time, which is returned (the clock's microseconds).
uint64_t MarkFrameStart();
// The time the current frame began (the clock's microseconds).
uint64_t FrameStartUs();
// Pacing on (the default) or off. Tests that run frame turns themselves and
// step a fake clock a frame interval before each turn it turn off: a turn's
// own pacing would wait on the clock the test holds still.
void SetFramePacing(bool on);

}  // namespace orv
