#include "compositor/presenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "compositor/blend_workers.h"
#include "compositor/d3d_device_steps.h"
#include "compositor/display_mode.h"
#include "compositor/image_object.h"
#include "compositor/screen_capture.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/thread_table.h"
#include "platform/clock.h"
#include "platform/main_thread.h"

namespace orv {

namespace {

constexpr int kSubWindowWidth = 460;
constexpr int kSubWindowHeight = 30;

constexpr FrameRateTable kFrameRates = {
    {1, 2, 4, 8, 16, 20, 25, 33, 50, 100, 200, 250, 500},
    {960, 480, 240, 120, 60, 50, 40, 30, 20, 10, 5, 4, 2},
};

struct PresenterState {
  // Guards the fields below; a leaf lock (nothing else is taken under it).
  std::mutex mutex;
  DirtyRect dirty;
  bool frameChanged = false;
  PresenterOps ops = WindowPresenterOps();

  std::atomic<bool> initialised{false};
  // When the frame being built began (the clock's microseconds).
  std::atomic<uint64_t> frameStartUs{0};
  std::atomic<bool> pacing{true};
  std::atomic<int> frameRateIndex{kDefaultFrameRateIndex};
  std::atomic<int> pictureTop{0};
  std::atomic<DisplayBackend*> backend{nullptr};
  DibSurface frame;
  DibSurface subWindow;
  std::atomic<int> bitsPerPixel{32};
  // The full-screen surface and its scales, under fullScreenMutex.
  std::mutex fullScreenMutex;
  DibSurface fullScreen;
  FullScreenScale fullScreenScale;
};

PresenterState& State() {
  static PresenterState state;
  return state;
}

// The full-screen picture rectangle of the game window (the frame's own size
// before a window exists).
int FullScreenPictureWidth() {
  int w = GetGameWindow().fullScreenRect.width;
  return w > 0 ? w : kFrameWidth;
}
int FullScreenPictureHeight() {
  int h = GetGameWindow().fullScreenRect.height;
  return h > 0 ? h : kFrameHeight;
}

bool IsPresentState(int state) { return state == 256 || state == 400; }

std::mutex surfaceMutex;

void EnsureSurfaces() {
  std::lock_guard<std::mutex> lock(surfaceMutex);
  PresenterState& s = State();
  if (s.frame.bits.empty()) CreateDibSurface(s.frame, kFrameWidth, kFrameHeight);
  if (s.subWindow.bits.empty()) CreateDibSurface(s.subWindow, kSubWindowWidth, kSubWindowHeight);
}

// Merges a rectangle (x1, y1 exclusive) into the union; the lock is held.
void MergeLocked(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  PresenterState& s = State();
  DirtyRect& d = s.dirty;
  bool empty = d.Empty();
  if (empty || x0 < d.x0) d.x0 = x0;
  if (empty || y0 < d.y0) d.y0 = y0;
  if (empty || x1 > d.x1) d.x1 = x1;
  if (empty || y1 > d.y1) d.y1 = y1;
  d.x1 += 2;
  d.y1 += 2;
  if (s.ops.present != PresentCopy) {
    // The scalers read one pixel around every edge.
    if (d.x0 > 0) d.x0 -= 2;
    if (d.y0 > 0) d.y0 -= 2;
    if (d.x1 < kFrameWidth) d.x1 += 2;
    if (d.y1 < kFrameHeight) d.y1 += 2;
    d.x0 = std::max(d.x0, 0);
    d.y0 = std::max(d.y0, 0);
    d.x1 = std::min(d.x1, kFrameWidth);
    d.y1 = std::min(d.y1, kFrameHeight);
  }
}

// How the banded blend reaches the frame buffer.
uint32_t* BlendLockFrame() { return LockFrameBuffer().pixels; }

uint32_t* BlendTargetPicture(DibSurface* target) {
  if (!target || target->bits.empty()) return nullptr;
  return target->bits.data() + static_cast<size_t>(target->pictureRowOffset) * target->width;
}

// The dirty rectangle as a blend strip (bottom row included), kept inside the
// picture; nothing dirty gives a strip without columns.
BlendStrip BlendDirtyStrip() {
  DirtyRect d = GetDirtyRect();
  if (d.Empty()) return {0, 0, 0, -1};
  BlendStrip strip{std::max(d.x0, 0), std::max(d.y0, 0), std::min(d.x1, kFrameWidth),
                   std::min(d.y1, kFrameHeight - 1)};
  if (strip.right < strip.left) strip.right = strip.left;
  return strip;
}

}  // namespace

void CreateDibSurface(DibSurface& surface, int width, int height) {
  bool frame = width == kFrameWidth && height == kFrameHeight;
  int rows = frame ? kDibSurfaceRows : height + 2;
  surface.width = width;
  surface.height = height;
  surface.pictureRowOffset = frame ? kFrameTopRows : 0;
  surface.bits = ZeroedArray<uint32_t>(static_cast<size_t>(width) * rows);
  surface.rows.resize(rows);
  for (int i = 0; i < rows; ++i) surface.rows[i] = surface.bits.data() + static_cast<size_t>(i) * width;
}

const FrameRateTable& GetFrameRateTable() { return kFrameRates; }
int FrameRateIndex() { return State().frameRateIndex.load(); }
int32_t FrameIntervalMs() { return kFrameRates.intervalMs[FrameRateIndex()]; }
double FrameRate() { return kFrameRates.rate[FrameRateIndex()]; }

void SetFullScreenPicture(int width, int height) {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.fullScreenMutex);
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (s.fullScreen.width != width || s.fullScreen.height != height || s.fullScreen.bits.empty())
    CreateDibSurface(s.fullScreen, width, height);
  FullScreenScale& f = s.fullScreenScale;
  f.width = width;
  f.height = height;
  f.scaleX = width * (1.0 / 1024);
  f.scaleY = height / 576.0;
  f.stepX = static_cast<uint32_t>(0x4000000u / static_cast<uint32_t>(width));
  f.stepY = static_cast<uint32_t>(0x2400000u / static_cast<uint32_t>(height));
}

FullScreenScale GetFullScreenScale() {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.fullScreenMutex);
  return s.fullScreenScale;
}

void WithFullScreenSurface(const std::function<void(DibSurface&, const FullScreenScale&)>& fn) {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.fullScreenMutex);
  if (s.fullScreen.bits.empty()) return;
  fn(s.fullScreen, s.fullScreenScale);
}

int PresenterBitsPerPixel() { return State().bitsPerPixel.load(); }
void SetPresenterBitsPerPixel(int bits) { State().bitsPerPixel.store(bits > 0 ? bits : 32); }

void SetDisplayBackend(DisplayBackend* backend) { State().backend.store(backend); }
DisplayBackend* GetDisplayBackend() { return State().backend.load(); }

DibSurface& GetDibSurface() {
  EnsureSurfaces();
  return State().frame;
}

void SetPictureTopRow(int row) { State().pictureTop.store(row == kFrameTopRows ? kFrameTopRows : 0); }

uint32_t* FramePicture() { return GetDibSurface().rows[State().pictureTop.load()]; }

void PresentCopy(const DirtyRect& dirty) {
  if (dirty.Empty()) return;
  // Rows y0..y1 of the union, limited to the picture.
  DirtyRect r;
  r.x0 = std::clamp(dirty.x0, 0, kFrameWidth);
  r.x1 = std::clamp(dirty.x1, 0, kFrameWidth);
  r.y0 = std::clamp(dirty.y0, 0, kFrameHeight);
  r.y1 = std::clamp(dirty.y1 + 1, 0, kFrameHeight);
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  if (DisplayBackend* b = GetDisplayBackend()) b->Show(FramePicture(), r);
}

uint32_t* LockFrameBufferCopy(int& width, int& height) {
  width = kFrameWidth;
  height = kFrameHeight;
  return FramePicture();
}

void UnlockFrameBufferCopy() {}

uint32_t* LockSubWindowBuffer(int& width, int& height) {
  EnsureSurfaces();
  width = kSubWindowWidth;
  height = kSubWindowHeight;
  return State().subWindow.bits.data();
}

void PresentSubWindow() {
  EnsureSurfaces();
  DibSurface& sub = State().subWindow;
  if (DisplayBackend* b = GetDisplayBackend()) b->ShowSubWindow(sub.bits.data(), kSubWindowWidth, kSubWindowHeight);
  std::fill(sub.bits.begin(), sub.bits.begin() + kSubWindowWidth * kSubWindowHeight, 0u);
}

void ClearFrameBufferCopy() {
  uint32_t* picture = FramePicture();
  std::memset(picture, 0, static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
}

PresenterOps WindowPresenterOps() {
  return {PresentCopy, LockFrameBufferCopy, UnlockFrameBufferCopy, LockSubWindowBuffer, PresentSubWindow,
          ClearFrameBufferCopy};
}

void SetPresenterOps(const PresenterOps& ops) {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  PresenterOps sub = s.ops;
  s.ops = ops;
  s.ops.lockSubWindow = sub.lockSubWindow;
  s.ops.presentSubWindow = sub.presentSubWindow;
}

PresenterOps GetPresenterOps() {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.ops;
}

bool IsPlainCopyPresenter() { return GetPresenterOps().present == PresentCopy; }

int InitPresenter() {
  PresenterState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dirty = DirtyRect{};
    s.frameChanged = false;
    s.ops = WindowPresenterOps();
  }
  s.pictureTop.store(0);
  {
    std::lock_guard<std::mutex> lock(surfaceMutex);
    s.frame = DibSurface{};
    s.subWindow = DibSurface{};
  }
  EnsureSurfaces();
  s.bitsPerPixel.store(32);
  SetFullScreenPicture(FullScreenPictureWidth(), FullScreenPictureHeight());
  s.frameRateIndex.store(kDefaultFrameRateIndex);
  ResetFrameClock();
  if (!DisplayMode_Init() || !CreateHardwarePresenter()) return 0;
  if (DisplayBackend* b = GetDisplayBackend()) b->SetDisplayForm(kFormWindow);
  // The first picture is shown without a pacing wait: nothing was shown yet.
  // The frame surface was made just now from zero pages, so it is clear
  // already and the picture is black: the display is told so rather than
  // handed 2.3 MB of zeros, which clearing and copying would touch page by
  // page (the window operations, set above, clear and copy nothing else).
  if (DisplayBackend* b = GetDisplayBackend()) b->ShowBlank(FramePicture());
  // The main thread shows staged pictures when it serves its messages, which
  // it does only once the whole start-up is done: show this one now.
  if (IsMainThread()) {
    if (const std::function<void()>& show = GetWindowServices().presentStaged) show();
  }
  ResetFrameClock();
  SetBlendFrameAccess({BlendLockFrame, UnlockFrameBuffer, BlendTargetPicture, BlendDirtyStrip});
  s.initialised.store(true);
  return 1;
}

int ReleasePresenter() {
  PresenterState& s = State();
  // A thread that did not end (a script thread finishing a draw, the frame
  // thread) may still write into the frame: nothing it may touch is freed, and
  // the process then leaves with _exit.
  if (MustLeaveWithoutDestructors()) return 1;
  ReleaseKeptCaptures();
  if (!s.initialised.exchange(false)) return 1;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dirty = DirtyRect{};
    s.frameChanged = false;
    s.ops = WindowPresenterOps();
  }
  s.pictureTop.store(0);
  s.bitsPerPixel.store(32);
  {
    std::lock_guard<std::mutex> lock(s.fullScreenMutex);
    s.fullScreen = DibSurface{};
    s.fullScreenScale = FullScreenScale{};
  }
  std::lock_guard<std::mutex> lock(surfaceMutex);
  s.frame = DibSurface{};
  s.subWindow = DibSurface{};
  return 1;
}

bool IsPresenterReady() { return State().initialised.load(); }

FrameLock LockFrameBuffer() {
  PresenterState& s = State();
  FrameLock out;
  PresenterOps ops;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frameChanged = true;
    out.dirty = s.dirty;
    ops = s.ops;
  }
  out.pixels = ops.lock(out.width, out.height);
  return out;
}

void UnlockFrameBuffer() { GetPresenterOps().unlock(); }

void ClearFrameBuffer() {
  PresenterState& s = State();
  PresenterOps ops;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frameChanged = true;
    ops = s.ops;
  }
  ops.clear();
}

void ClearFrameBufferDirtyPart() {
  PresenterState& s = State();
  PresenterOps ops;
  DirtyRect d;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frameChanged = true;
    ops = s.ops;
    d = s.dirty;
  }
  if (ops.clear != ClearFrameBufferCopy) {
    ops.clear();
    return;
  }
  if (d.Empty()) return;
  // The rows and columns the blits draw for this rectangle (bottom row included).
  const int x0 = std::clamp(d.x0, 0, kFrameWidth), x1 = std::clamp(d.x1, 0, kFrameWidth);
  const int y0 = std::clamp(d.y0, 0, kFrameHeight), y1 = std::clamp(d.y1 + 1, 0, kFrameHeight);
  if (x1 <= x0) return;
  uint32_t* picture = FramePicture();
  for (int y = y0; y < y1; ++y)
    std::memset(picture + static_cast<size_t>(y) * kFrameWidth + x0, 0, static_cast<size_t>(x1 - x0) * 4);
}

void AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (Engine().skipFlag.load() != 0) {
    MarkWholeScreenDirty();
    return;
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  MergeLocked(x, y, x + w, y + h);
}

void AddDirtyRectOfCorners(const int32_t cornerX[4], const int32_t cornerY[4], int32_t clipX, int32_t clipY,
                           int32_t clipW, int32_t clipH) {
  if (Engine().skipFlag.load() != 0) {
    MarkWholeScreenDirty();
    return;
  }
  int32_t x0 = std::min({cornerX[0], cornerX[1], cornerX[2], cornerX[3]});
  int32_t x1 = std::max({cornerX[0], cornerX[1], cornerX[2], cornerX[3]});
  int32_t y0 = std::min({cornerY[0], cornerY[1], cornerY[2], cornerY[3]});
  int32_t y1 = std::max({cornerY[0], cornerY[1], cornerY[2], cornerY[3]});
  x0 = std::max(x0, clipX);
  y0 = std::max(y0, clipY);
  x1 = std::min(x1, clipX + clipW);
  y1 = std::min(y1, clipY + clipH);
  if (x1 < x0 || y1 < y0) return;
  std::lock_guard<std::mutex> lock(State().mutex);
  MergeLocked(x0, y0, x1, y1);
}

void AddDirtyRectOfImage(const ImageObject* object) {
  if (!object || !object->geometry) return;
  const SpriteGeometry* g = object->geometry;
  int n = g->vertexCount == 3 ? 3 : 4;
  int32_t xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = g->screenX[i < n ? i : 0];
    ys[i] = g->screenY[i < n ? i : 0];
  }
  ClipBox clip{0, 0, kFrameWidth * 4, kFrameHeight};
  if (object->clip) clip = *object->clip;
  AddDirtyRectOfCorners(xs, ys, clip.x / 4, clip.y, clip.width / 4, clip.height);
}

void MarkWholeScreenDirty() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().dirty = DirtyRect{0, 0, kFrameWidth, kFrameHeight};
}

DirtyRect GetDirtyRect() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().dirty;
}

void SetDirtyRect(const DirtyRect& rect) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().dirty = rect;
}

void ClearDirtyRect() { SetDirtyRect(DirtyRect{}); }

bool IsDirtyRectEmpty() { return GetDirtyRect().Empty(); }

bool FrameChanged() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().frameChanged;
}

int PresentFrame(bool force) {
  if (!force && !IsPresentState(Engine().state.load())) return 0;
  ShowDirtyPart();
  if (Engine().skipFlag.load() != 0) return -1;
  return PaceFrame();
}

void ShowDirtyPart() {
  PresenterState& s = State();
  DirtyRect dirty;
  bool changed;
  PresenterOps ops;
  {
    // Take the union and the changed flag in one step, so that a rectangle
    // added while presenting waits for the next present.
    std::lock_guard<std::mutex> lock(s.mutex);
    dirty = s.dirty;
    changed = s.frameChanged;
    s.dirty = DirtyRect{};
    s.frameChanged = false;
    ops = s.ops;
  }
  if (changed) {
    EnsureSurfaces();
    ops.present(dirty);
  }
}

int PaceFrame() {
  PresenterState& s = State();
  double factor = Engine().state.load() == 400 ? 1.0 : (Engine().skipFlag.load() != 0) ? 32.0 : CurrentSpeedFactor();
  if (factor <= 0) factor = 1.0;
  // The next frame begins a whole interval after this one began, measured in
  // microseconds: with whole milliseconds a frame could begin a fraction of a
  // millisecond early and advance its animations by less than a step.
  const uint64_t interval = static_cast<uint64_t>(std::ceil(FrameIntervalMs() * 1000.0 / factor));
  const uint64_t deadline = s.frameStartUs.load() + interval;
  const uint64_t now = NowUs();
  int wait = 0;
  if (now < deadline && s.pacing.load()) {
    wait = static_cast<int>((deadline - now + 500) / 1000);
    WaitForEngineEventsUntil(kWaitQuit | kWaitStateChanged, nullptr, deadline);
  }
  s.frameStartUs.store(NowUs());
  return wait;
}

void ResetFrameClock() { State().frameStartUs.store(NowUs()); }

uint64_t MarkFrameStart() {
  uint64_t now = NowUs();
  State().frameStartUs.store(now);
  return now;
}

uint64_t FrameStartUs() { return State().frameStartUs.load(); }

void SetFramePacing(bool on) { State().pacing.store(on); }

}  // namespace orv
