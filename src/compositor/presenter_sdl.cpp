#include "compositor/presenter_sdl.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "compositor/presenter.h"

namespace orv {

namespace {

bool PushPresentEvent() {
  SDL_Event event;
  SDL_zero(event);
  event.type = PresentEventType();
  return event.type != static_cast<uint32_t>(-1) && SDL_PushEvent(&event) == 1;
}

class SdlDisplay : public DisplayBackend {
public:
  SdlDisplay() : staging_(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0) {}

  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int y = rect.y0; y < rect.y1; ++y)
        std::memcpy(&staging_[static_cast<size_t>(y) * kFrameWidth + rect.x0],
                    picture + static_cast<size_t>(y) * kFrameWidth + rect.x0, (rect.x1 - rect.x0) * 4);
      if (pending_.Empty()) {
        pending_ = rect;
      } else {
        pending_.x0 = std::min(pending_.x0, rect.x0);
        pending_.y0 = std::min(pending_.y0, rect.y0);
        pending_.x1 = std::max(pending_.x1, rect.x1);
        pending_.y1 = std::max(pending_.y1, rect.y1);
      }
      if (!posted_) post = posted_ = true;
    }
    if (post && !requester.load()()) {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_ = false;  // asked again at the next present
    }
  }

  // Main thread.
  void Upload(bool whole) {
    if (!renderer_ || !texture_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DirtyRect r = whole ? DirtyRect{0, 0, kFrameWidth, kFrameHeight} : pending_;
      pending_ = DirtyRect{};
      posted_ = false;
      if (!r.Empty() && r.x1 > r.x0 && r.y1 > r.y0) {
        SDL_Rect area{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        SDL_UpdateTexture(texture_, &area, &staging_[static_cast<size_t>(r.y0) * kFrameWidth + r.x0],
                          kFrameStrideBytes);
      }
    }
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  bool Attach(SDL_Window* window, bool software) {
    Detach();
    if (!window) return false;
    if (!software) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_RenderSetLogicalSize(renderer_, kFrameWidth, kFrameHeight);
    SDL_RendererInfo info{};
    maxTextureWidth.store(SDL_GetRendererInfo(renderer_, &info) == 0 ? info.max_texture_width : 0);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth,
                                 kFrameHeight);
    if (!texture_) {
      Detach();
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = DirtyRect{0, 0, kFrameWidth, kFrameHeight};
    posted_ = false;
    return true;
  }

  void Detach() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
  }

  SDL_Renderer* Renderer() const { return renderer_; }

  std::atomic<bool (*)()> requester{PushPresentEvent};
  std::atomic<int> maxTextureWidth{0};

private:
  std::mutex mutex_;  // guards the staging picture and the fields below
  std::vector<uint32_t> staging_;
  DirtyRect pending_;
  bool posted_ = false;
  SDL_Renderer* renderer_ = nullptr;  // main thread only
  SDL_Texture* texture_ = nullptr;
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
  SetDisplayBackend(&Display());
  return true;
}

void DetachSdlDisplay() {
  if (GetDisplayBackend() == &Display()) SetDisplayBackend(nullptr);
  Display().Detach();
}

SDL_Renderer* SdlDisplayRenderer() { return Display().Renderer(); }

int SdlDisplayMaxTextureWidth() { return Display().maxTextureWidth.load(); }

void PresentStagedFrame(bool whole) { Display().Upload(whole); }

void SetPresentRequester(bool (*request)()) { Display().requester.store(request ? request : PushPresentEvent); }

}  // namespace orv
