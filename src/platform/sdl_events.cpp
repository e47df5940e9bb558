/*
 * Turns SDL events into the engine's messages and serves them as a queue to the main thread. Wait
 * and Poll draw events from SDL and hand each to Take, which handles posted records, present
 * events, renderer resets, the sub window and size changes itself and leaves the rest to
 * TranslateSdlEvent. Post may run on other threads: it wraps a message in a heap record whose
 * pointer travels in an SDL user event. Present type and reset state are atomics because they are
 * shared outside the source.
 */
#include "platform/sdl_events.h"

#include <SDL.h>

#include <atomic>

#include "platform/display_loss.h"
#include "platform/main_thread.h"
#include "platform/sdl_sub_window.h"

namespace orv {

uint32_t VirtualKeyFromSdl(int32_t key) {
  // Letters, digits and F1 to F12 are consecutive in SDL's keycodes, so an offset is enough:
  // SDLK_c becomes VK_A + 2.
  if (key >= SDLK_a && key <= SDLK_z) return VK_A + static_cast<uint32_t>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_BACKSPACE: return 8;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return 0;
  }
}

namespace {

uintptr_t ButtonFlag(uint8_t button) {
  if (button == SDL_BUTTON_LEFT) return MK_LBUTTON;
  if (button == SDL_BUTTON_RIGHT) return MK_RBUTTON;
  return 0;
}

// The window an input or window event belongs to (0 for others).
uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
  }
}

uintptr_t ModifierFlags() {
  SDL_Keymod mod = SDL_GetModState();
  uintptr_t flags = 0;
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

intptr_t GamePoint(const ScreenLayout& layout, int x, int y) {
  int gx = 0, gy = 0;
  WindowToGame(layout, x, y, gx, gy);
  return MakePointParam(gx, gy);
}

}  // namespace

bool TranslateSdlEvent(const SDL_Event& e, const ScreenLayout& layout, SdlInputState& state, Message& out) {
  out = Message{};
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.keysym.mod & KMOD_ALT) return false;
      uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym);
      if (vk == 0) return false;
      bool up = e.type == SDL_KEYUP;
      out.code = up ? WM_KEYUP : WM_KEYDOWN;
      out.wParam = vk;
      out.lParam = MakeKeyParam(static_cast<uint32_t>(e.key.keysym.scancode), e.key.repeat != 0, up);
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      uintptr_t buttons = 0;
      if (e.motion.state & SDL_BUTTON_LMASK) buttons |= MK_LBUTTON;
      if (e.motion.state & SDL_BUTTON_RMASK) buttons |= MK_RBUTTON;
      // A motion event carries the full set of held buttons, so it replaces the stored state and
      // corrects it if a press or release went unseen.
      state.buttons = buttons;
      out.code = WM_MOUSEMOVE;
      out.wParam = buttons | ModifierFlags();
      out.lParam = GamePoint(layout, e.motion.x, e.motion.y);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      uintptr_t flag = ButtonFlag(e.button.button);
      if (flag == 0) return false;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // The state changes before wParam is built, so a press message includes its own button and a
      // release message no longer does.
      if (down)
        state.buttons |= flag;
      else
        state.buttons &= ~flag;
      if (flag == MK_LBUTTON)
        out.code = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else
        out.code = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      out.wParam = state.buttons | ModifierFlags();
      out.lParam = GamePoint(layout, e.button.x, e.button.y);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      // With flipped scrolling SDL reports the opposite sign; negating it restores the usual
      // direction, positive for away from the user.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) return false;
      out.code = WM_MOUSEWHEEL;
      out.wParam = MakeWheelParam(y * kWheelDelta, state.buttons | ModifierFlags());
      return true;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.code = WM_CLOSE; return true;
        case SDL_WINDOWEVENT_EXPOSED: out.code = WM_PAINT; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.code = WM_ACTIVATE; out.wParam = 1; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.code = WM_ACTIVATE; out.wParam = 0; return true;
        default: return false;
      }
    default:
      return false;
  }
}

namespace {
std::atomic<uint32_t> g_presentEventType{0};
std::atomic<int> g_renderReset{kRenderResetNone};

// Raises the stored kind but never lowers it: a targets report (1) after a device report (2)
// leaves 2. A failed exchange reloads old, so the loop compares again with whatever another thread
// stored.
void NoteRenderReset(int kind) {
  int old = g_renderReset.load();
  while (old < kind && !g_renderReset.compare_exchange_weak(old, kind)) {
  }
}
}  // namespace

// Reading and clearing in one atomic step keeps a report that arrives in between from being wiped
// out unseen.
int TakeSdlRenderReset() { return g_renderReset.exchange(kRenderResetNone); }

void SetSdlPresentEventType(uint32_t type) {
  // SDL_RegisterEvents returns this value when it has no event type left; storing 0 instead turns
  // forwarding off.
  g_presentEventType.store(type == static_cast<uint32_t>(-1) ? 0 : type);
}

SdlMessageSource::SdlMessageSource() { eventType_ = SDL_RegisterEvents(1); }

SdlMessageSource::~SdlMessageSource() {
  if (eventType_ == static_cast<uint32_t>(-1)) return;
  // Free the records of posts that were never taken.
  SDL_Event events[64];
  int n;
  // Takes up to 64 events at a time, limited to this source's own type, until none is left or SDL
  // reports an error with a negative count.
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, eventType_, eventType_)) > 0) {
    for (int i = 0; i < n; ++i) delete static_cast<Message*>(events[i].user.data1);
  }
}

// Returns true when out holds a message. False means the event was used up without one, and the
// callers go on to the next event. The sub window is checked before size changes, so its events
// cannot overwrite the game window's layout.
bool SdlMessageSource::Take(SDL_Event& e, Message& out) {
  if (eventType_ != static_cast<uint32_t>(-1) && e.type == eventType_) {
    Message* m = static_cast<Message*>(e.user.data1);
    if (!m) return false;
    // The queue's record belongs to whoever takes the event: its content moves to the caller and
    // the record is freed here.
    out = std::move(*m);
    delete m;
    return true;
  }
  if (uint32_t present = g_presentEventType.load(); present != 0 && e.type == present) {
    out = Message{};
    out.code = kMsgPresent;
    return true;
  }
  if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
    NoteRenderReset(e.type == SDL_RENDER_DEVICE_RESET ? kRenderResetDevice : kRenderResetTargets);
    out = Message{};
    out.code = kMsgWake;  // the main loop's next step makes the display again
    return true;
  }
  if (uint32_t sub = SdlSubWindowId(); sub != 0 && EventWindowId(e) == sub) {
    // The menu bar's window: its points are its own pixels; of its window
    // events only a repaint matters.
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) SdlRepaintSubWindow();
      return false;
    }
    // The default layout is 1024x576 in a window, which maps at scale 1 with no offset, so points
    // pass through unchanged. The separate subInput_ keeps buttons held here out of the game
    // window's state.
    if (!TranslateSdlEvent(e, ScreenLayout{}, subInput_, out)) return false;
    out.subWindow = true;
    return true;
  }
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // Only the size is replaced; full screen and aspect mode are kept. Mouse events taken after
    // this one are converted with the new size.
    ScreenLayout layout = GetScreenLayout();
    layout.outputWidth = e.window.data1;
    layout.outputHeight = e.window.data2;
    SetScreenLayout(layout);
    return false;
  }
  return TranslateSdlEvent(e, GetScreenLayout(), input_, out);
}

bool SdlMessageSource::Wait(Message& out) {
  CheckMainThread("SdlMessageSource::Wait");
  SDL_Event e;
  for (;;) {
    // SDL returns 0 here only on an error, so false means that waiting failed, not that the queue
    // is empty.
    if (SDL_WaitEvent(&e) == 0) return false;
    if (Take(e, out)) return true;
  }
}

bool SdlMessageSource::Poll(Message& out) {
  CheckMainThread("SdlMessageSource::Poll");
  SDL_Event e;
  // Events that yield no message are skipped within the same call, so false means the queue has
  // been drained.
  while (SDL_PollEvent(&e)) {
    if (Take(e, out)) return true;
  }
  return false;
}

bool SdlMessageSource::Post(Message message) {
  // Once the display is gone, waking the main thread would write to it (SDL
  // wakes a waiting main thread through the X server).
  if (eventType_ == static_cast<uint32_t>(-1) || DisplayLost()) return false;
  SDL_Event e;
  SDL_zero(e);
  e.type = eventType_;
  // SDL copies the event but not what it points to, so the message needs a heap record that
  // outlives this call. Take or the destructor frees it after a successful push.
  Message* m = new Message(std::move(message));
  e.user.data1 = m;
  // SDL returns 1 only when the event was queued; 0 means a filter dropped it and a negative value
  // an error. In both cases nobody will receive the record, so it is freed here.
  if (SDL_PushEvent(&e) != 1) {
    delete m;
    return false;
  }
  return true;
}

}  // namespace orv
