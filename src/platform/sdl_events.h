// SDL events -> the engine's window message records, and the message source
// the main thread pumps in the game.
#pragma once

#include <cstdint>

#include "platform/message.h"
#include "platform/screen_layout.h"

union SDL_Event;

namespace orv {

// The virtual-key code for an SDL keycode, or 0 for keys the engine ignores.
uint32_t VirtualKeyFromSdl(int32_t sdlKeycode);

// State the translation keeps between events (buttons held, as MK_ flags).
struct SdlInputState {
  uintptr_t buttons = 0;
};

// Translates one SDL event. Mouse points become game coordinates through the
// layout. False for events that have no record: keys pressed with Alt, keys
// without a virtual-key code, SDL's own quit event (the window's close button
// arrives as its own window event and becomes WM_CLOSE), and everything else
// the handlers do not serve.
bool TranslateSdlEvent(const SDL_Event& event, const ScreenLayout& layout, SdlInputState& state, Message& out);

// The SDL event type that the frame thread posts when it staged a frame; the
// source turns it into kMsgPresent. 0 (the default) forwards none.
void SetSdlPresentEventType(uint32_t type);

// What the renderer reported since the last call: its textures lost
// (SDL_RENDER_TARGETS_RESET), its whole device lost (SDL_RENDER_DEVICE_RESET),
// or nothing. The worse of several reports is kept. The source turns each
// report into a wake-up of the main loop.
enum RenderReset : int { kRenderResetNone = 0, kRenderResetTargets = 1, kRenderResetDevice = 2 };
int TakeSdlRenderReset();

// The game's message source over SDL's event queue. Posts from any thread go
// through SDL_PushEvent on an event type registered for the engine; Wait and
// Poll run on the main thread only. A change of the window's size updates the
// shared screen layout.
class SdlMessageSource : public MessageSource {
 public:
  SdlMessageSource();
  ~SdlMessageSource() override;
  bool Wait(Message& out) override;
  bool Poll(Message& out) override;
  bool Post(Message message) override;

 private:
  bool Take(SDL_Event& event, Message& out);
  uint32_t eventType_ = 0;
  SdlInputState input_;
  SdlInputState subInput_;  // the menu bar's window
};

}  // namespace orv
