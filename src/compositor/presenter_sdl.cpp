/*
 * Carries pictures from the presenting thread to the main thread, which alone touches the SDL
 * renderer and textures. The show methods copy changed pixels into staged pictures under a mutex,
 * widen a pending rectangle and ask for one present, however many pictures arrive before it is
 * served. The upload picks the staged picture that fits the display form, sends its pending part
 * to a texture and draws that. Attaching must succeed before anything is drawn, and the staged
 * pixels outlive the textures, so lost textures can be filled again from them.
 */
#include "compositor/presenter_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "compositor/presenter.h"
#include "core/zeroed_array.h"
#include "platform/display_loss.h"
#include "platform/main_thread.h"
#include "platform/screen_layout.h"
#include "platform/sdl_sub_window.h"

namespace orv {

namespace {

// False tells RequestPresent to drop its posted mark. SDL_PushEvent gives 1 only when the event
// was queued: a filtered event gives 0 and an error a negative value.
bool PushPresentEvent() {
  // Waking the main thread goes through the X server, which may be gone.
  if (DisplayLost()) return false;
  SDL_Event event;
  SDL_zero(event);
  event.type = PresentEventType();
  return event.type != static_cast<uint32_t>(-1) && SDL_PushEvent(&event) == 1;
}

// Takes the bounding box, so {0,0,10,10} and {100,50,120,60} give {0,0,120,60}. The unchanged
// pixels between them are uploaded too, which does no harm because the staged picture holds their
// current values. An empty target is replaced, since its -1 corners would win every min.
void Merge(DirtyRect& into, const DirtyRect& r) {
  if (into.Empty()) {
    into = r;
    return;
  }
  into.x0 = std::min(into.x0, r.x0);
  into.y0 = std::min(into.y0, r.y0);
  into.x1 = std::max(into.x1, r.x1);
  into.y1 = std::max(into.y1, r.y1);
}

bool Covers(const DirtyRect& r, int width, int height) {
  return !r.Empty() && r.x0 <= 0 && r.y0 <= 0 && r.x1 >= width && r.y1 >= height;
}

// A staged picture: what the frame thread handed over, and the part of it not
// uploaded yet.
struct Staged {
  ZeroedArray<uint32_t> pixels;
  int width = 0, height = 0;
  DirtyRect pending;
  // Every pixel is black and nothing was copied in since: shown as a cleared
  // window, the upload of pending waiting for the first picture drawn.
  bool blank = false;

  // The same size keeps the pixels and the pending part. A new size starts zeroed and wholly
  // pending, because nothing of it has been uploaded.
  void Resize(int w, int h) {
    if (w == width && h == height) return;
    width = w;
    height = h;
    pixels = ZeroedArray<uint32_t>(static_cast<size_t>(w) * h);
    pending = DirtyRect{0, 0, w, h};
  }
  void MakeBlank() {
    pixels = ZeroedArray<uint32_t>(static_cast<size_t>(width) * height);
    // This stays whole while the picture is blank. The first CopyIn merges into it, so the next
    // upload also replaces old texture contents outside the newly drawn rectangle.
    pending = DirtyRect{0, 0, width, height};
    blank = true;
  }
  // With a row table, stride is ignored; without one, rows lie stride pixels apart from picture.
  // The rectangle has the same place in source and staged picture, so it must fit inside both.
  void CopyIn(const uint32_t* const* rows, const uint32_t* picture, int stride, const DirtyRect& r) {
    blank = false;
    for (int y = r.y0; y < r.y1; ++y) {
      const uint32_t* src = rows ? rows[y] : picture + static_cast<size_t>(y) * stride;
      std::memcpy(&pixels[static_cast<size_t>(y) * width + r.x0], src + r.x0, static_cast<size_t>(r.x1 - r.x0) * 4);
    }
    Merge(pending, r);
  }
};

class SdlDisplay : public DisplayBackend {
public:
  SdlDisplay() { frame_.Resize(kFrameWidth, kFrameHeight); }

  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame_.CopyIn(nullptr, picture, kFrameWidth, rect);
    }
    // RequestPresent locks mutex_ again, and std::mutex is not recursive, so the copy's lock has
    // to end first.
    RequestPresent();
  }

  // A black picture needs no copy: the staged frame starts over as fresh
  // zero pages, and the window is cleared instead of uploaded to.
  void ShowBlank(const uint32_t*) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame_.MakeBlank();
    }
    RequestPresent();
  }

  void ShowScaled(const DibSurface& surface, const DirtyRect& box) override {
    if (box.Empty() || box.x1 <= box.x0 || box.y1 <= box.y0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scaled_.Resize(surface.width, surface.height);
      scaled_.CopyIn(surface.rows.data(), nullptr, surface.width, box);
    }
    RequestPresent();
  }

  void ShowSubWindow(const uint32_t* pixels, int width, int height) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sub_.Resize(width, height);
      sub_.CopyIn(nullptr, pixels, width, DirtyRect{0, 0, width, height});
    }
    RequestPresent();
  }

  void SetDisplayForm(int form) override {
    std::lock_guard<std::mutex> lock(mutex_);
    form_ = form;
    // The first present in the new form shows its whole picture.
    frame_.pending = DirtyRect{0, 0, frame_.width, frame_.height};
    // A scaled picture that was never sized is skipped: {0,0,0,0} does not count as Empty(), and a
    // later merge would stretch the pending part to the top left corner.
    if (scaled_.width > 0) scaled_.pending = DirtyRect{0, 0, scaled_.width, scaled_.height};
  }

  // Main thread.
  void Upload(bool whole) {
    CheckMainThread("the display's upload");
    if (!renderer_ || !texture_ || DisplayLost()) return;
    SDL_Texture* shown = nullptr;
    bool blank = false;
    int shownWidth = kFrameWidth, shownHeight = kFrameHeight, form;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Cleared under the same lock that reads the staged pixels: a picture staged earlier is part
      // of this upload, and one staged later posts a new request.
      posted_ = false;
      form = form_;
      if (!sub_.pending.Empty()) {
        SdlPaintSubWindow(sub_.pixels.data(), sub_.width, sub_.height);
        sub_.pending = DirtyRect{};
      }
      // Until a scaler has delivered its first picture, the scaled form falls back to the plain
      // frame.
      Staged& staged = form == kFormScaled && scaled_.width > 0 ? scaled_ : frame_;
      if (&staged == &scaled_) {
        if (!scaledTexture_ || scaledWidth_ != staged.width || scaledHeight_ != staged.height) {
          if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
          scaledTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             staged.width, staged.height);
          scaledWidth_ = staged.width;
          scaledHeight_ = staged.height;
          // A new texture holds none of the staged pixels yet, so the pending part alone would not
          // fill it.
          whole = true;
        }
        shown = scaledTexture_;
      } else if (staged.blank) {
        blank = true;
      } else {
        shown = texture_;
      }
      // Without a texture, the pending part is kept for a later try.
      if (!shown && !blank) return;
      if (!blank) {
        DirtyRect r = whole ? DirtyRect{0, 0, staged.width, staged.height} : staged.pending;
        staged.pending = DirtyRect{};
        if (!r.Empty() && r.x1 > r.x0 && r.y1 > r.y0) {
          SDL_Rect area{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
          // The source pointer starts at the rectangle's first pixel, but the pitch is that of a
          // full staged row. For {100,50,200,80} in the 1024-wide frame, the area is 100x30, the
          // first pixel is 50 * 1024 + 100 = 51300 and the pitch is 4096 bytes.
          SDL_UpdateTexture(shown, &area, &staged.pixels[static_cast<size_t>(r.y0) * staged.width + r.x0],
                            staged.width * 4);
          // Repaints and first uploads to a new scaled texture have whole set, so they are not
          // counted.
          if (!whole && Covers(r, staged.width, staged.height)) wholePresents.fetch_add(1);
        }
      }
      shownWidth = staged.width;
      shownHeight = staged.height;
    }
    // mutex_ is released from here on, so a slow present does not hold up the frame thread's next
    // copy.
    if (blank) {
      PresentBlack();
      return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The picture may not fill the output, and this clear makes the borders black.
    SDL_RenderClear(renderer_);
    int outWidth = 0, outHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight) != 0 || outWidth <= 0 || outHeight <= 0) {
      outWidth = kFrameWidth;
      outHeight = kFrameHeight;
    }
    SDL_Rect target;
    if (shown == scaledTexture_) {
      // Already scaled: shown pixel for pixel, centred.
      target = {(outWidth - shownWidth) / 2, (outHeight - shownHeight) / 2, shownWidth, shownHeight};
      SDL_SetTextureScaleMode(shown, SDL_ScaleModeNearest);
    } else {
      ScreenLayout layout;
      layout.outputWidth = outWidth;
      layout.outputHeight = outHeight;
      layout.fullScreen = form != kFormWindow;
      layout.aspectMode = form == kFormFourThree ? 0 : 1;
      ScreenRect p = PictureRect(layout);
      target = {p.x, p.y, p.width, p.height};
      SDL_SetTextureScaleMode(shown, form == kFormWindow ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    SDL_RenderCopy(renderer_, shown, nullptr, &target);
    SDL_RenderPresent(renderer_);
    presentedAny_ = true;
  }

  // Drops any earlier attachment first, so it can be called again for the same window. window_ is
  // set only once the renderer and the frame texture exist; a failure leaves nothing attached.
  bool Attach(SDL_Window* window, bool software) {
    CheckMainThread("the display's attach");
    Detach();
    if (DisplayLost()) return false;
    if (!window) return false;
    if (!software) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    // Nothing was shown yet: the window is black at once, before the textures
    // are made (megabytes that the software renderer writes through first).
    if (!presentedAny_) PresentBlack();
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    maxTextureWidth.store(known ? info.max_texture_width : 0);
    if (!MakeTextures()) {
      Detach();
      return false;
    }
    // Filtered drawing of the picture counts as the display's own only on an
    // accelerated renderer that holds the whole picture.
    interpolates.store(known && (info.flags & SDL_RENDERER_ACCELERATED) != 0 &&
                       (info.max_texture_width == 0 || info.max_texture_width >= kFrameWidth) &&
                       (info.max_texture_height == 0 || info.max_texture_height >= kFrameHeight));
    window_ = window;
    software_ = software;
    std::lock_guard<std::mutex> lock(mutex_);
    frame_.pending = DirtyRect{0, 0, kFrameWidth, kFrameHeight};
    // Upload returns before clearing this mark when nothing is attached. Left set, it would make
    // RequestPresent skip every later request.
    posted_ = false;
    return true;
  }

  // Makes the textures (and with renderer set the renderer) again after the
  // display reported them lost, and shows the whole picture.
  bool Remake(bool renderer) {
    if (!window_) return true;  // nothing attached: nothing to make again
    bool ok;
    if (renderer) {
      SDL_Window* window = window_;
      ok = Attach(window, software_);
    } else {
      DropTextures();
      ok = MakeTextures();
    }
    if (!ok) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame_.pending = DirtyRect{0, 0, frame_.width, frame_.height};
      if (scaled_.width > 0) scaled_.pending = DirtyRect{0, 0, scaled_.width, scaled_.height};
    }
    remakes.fetch_add(1);
    // Draws at once instead of waiting for the next present event.
    Upload(true);
    return true;
  }

  // Also serves as cleanup for a half-finished Attach. The staged pictures and presentedAny_ are
  // kept, so attaching again does not flash black.
  void Detach() {
    CheckMainThread("the display's detach");
    if (DisplayLost()) {
      // The renderer would talk to the display that is gone: let it go unseen.
      texture_ = scaledTexture_ = nullptr;
      scaledWidth_ = scaledHeight_ = 0;
      renderer_ = nullptr;
    }
    // Textures go before the renderer, because SDL_DestroyRenderer frees its textures as well and
    // would leave these pointers dangling.
    DropTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    window_ = nullptr;
    interpolates.store(false);
  }

  SDL_Renderer* Renderer() const { return renderer_; }

  // The public fields are atomic so that they can be read and set without mutex_.
  std::atomic<bool (*)()> requester{PushPresentEvent};
  std::atomic<int> maxTextureWidth{0};
  std::atomic<bool> interpolates{false};
  std::atomic<int> remakes{0};
  std::atomic<int> wholePresents{0};

private:
  void RequestPresent() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (posted_) return;
      // Set before the request goes out: the main thread may upload and clear the mark before the
      // requester returns, and setting it afterwards would leave it stuck. The requester itself
      // runs without the lock.
      posted_ = true;
    }
    if (!requester.load()()) {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_ = false;  // asked again at the next present
    }
  }

  // Needs only the renderer, which lets Attach call it before any texture exists.
  void PresentBlack() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    presentedAny_ = true;
  }

  bool MakeTextures() {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth,
                                 kFrameHeight);
    return texture_ != nullptr;  // the scaled texture is made when first needed
  }

  void DropTextures() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
    texture_ = scaledTexture_ = nullptr;
    // The zero sizes and null pointers make the next scaled upload create its texture again.
    scaledWidth_ = scaledHeight_ = 0;
  }

  std::mutex mutex_;  // guards the staged pictures and the fields up to posted_
  Staged frame_, scaled_, sub_;
  int form_ = kFormWindow;
  bool posted_ = false;
  // Main thread only.
  SDL_Window* window_ = nullptr;
  bool software_ = false;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* scaledTexture_ = nullptr;
  int scaledWidth_ = 0, scaledHeight_ = 0;
  bool presentedAny_ = false;
};

SdlDisplay& Display() {
  static SdlDisplay display;
  return display;
}

}  // namespace

uint32_t PresentEventType() {
  static const uint32_t type = SDL_RegisterEvents(1);
  return type;
}

bool AttachSdlDisplay(SDL_Window* window, bool software) {
  if (!Display().Attach(window, software)) return false;
  // Installed only after a successful attach, so presents do not reach a display that has no
  // texture.
  SetDisplayBackend(&Display());
  return true;
}

void DetachSdlDisplay() {
  // Uninstalled before the renderer goes, and only when this display is the current backend, so
  // another one stays in place.
  if (GetDisplayBackend() == &Display()) SetDisplayBackend(nullptr);
  Display().Detach();
}

bool RemakeSdlDisplay(bool renderer) { return Display().Remake(renderer); }

SDL_Renderer* SdlDisplayRenderer() { return Display().Renderer(); }

int SdlDisplayMaxTextureWidth() { return Display().maxTextureWidth.load(); }

bool SdlDisplayInterpolates() { return Display().interpolates.load(); }

int SdlDisplayRemakeCount() { return Display().remakes.load(); }

int SdlDisplayWholePresentCount() { return Display().wholePresents.load(); }

void PresentStagedFrame(bool whole) { Display().Upload(whole); }

// Null brings back the default SDL event.
void SetPresentRequester(bool (*request)()) { Display().requester.store(request ? request : PushPresentEvent); }

}  // namespace orv
