/*
 * Feeds hand-made SDL events to TranslateSdlEvent and checks the window messages that come out; a
 * false return means that the event gives no message. The layout turns mouse positions into game
 * points. SdlInputState remembers held buttons from one event to the next, so the order of the
 * events within a test matters.
 */
#include "platform/sdl_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace orv {
namespace {

// Builds a key event with its other fields zeroed. The scancode is A for whatever key is asked
// for, so a correct translation has to go by sym.
SDL_Event KeyEvent(uint32_t type, SDL_Keycode sym, uint16_t mod = KMOD_NONE, uint8_t repeat = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

TEST(SdlEventsTest, KeycodesMapToVirtualKeys) {
  // Left and right keys share one code, as do Return and keypad Enter. Letters give their
  // capital's code: SDLK_a is 97 but maps to 65. 0 means that there is no virtual key.
  const struct {
    SDL_Keycode sym;
    uint32_t vk;
  } cases[] = {
      {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_TAB, 9},     {SDLK_LSHIFT, 16},  {SDLK_RSHIFT, 16},
      {SDLK_LCTRL, 17},  {SDLK_RCTRL, 17},    {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},   {SDLK_PAGEUP, 33},
      {SDLK_PAGEDOWN, 34}, {SDLK_END, 35},    {SDLK_HOME, 36},   {SDLK_LEFT, 37},    {SDLK_UP, 38},
      {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},     {SDLK_a, 65},      {SDLK_z, 90},       {SDLK_F1, 112},
      {SDLK_LALT, 0},    {SDLK_CAPSLOCK, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.sym), c.vk) << c.sym;
}

TEST(SdlEventsTest, KeysBecomeKeyMessages) {
  ScreenLayout layout;
  SdlInputState state;
  Message m;
  ASSERT_TRUE(TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_LCTRL), layout, state, m));
  EXPECT_EQ(m.code, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, VK_CONTROL);
  EXPECT_NE(m.lParam, 0) << "real key presses carry key data";
  // Bit 30 of a key message's lParam says that the key was already down: clear for a first press,
  // set for a repeat.
  EXPECT_EQ(m.lParam & (1 << 30), 0);

  // Repeats are delivered (holding Ctrl skips through them), marked as repeats.
  ASSERT_TRUE(TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL, 1), layout, state, m));
  EXPECT_EQ(m.code, WM_KEYDOWN);
  EXPECT_NE(m.lParam & (1 << 30), 0);

  ASSERT_TRUE(TranslateSdlEvent(KeyEvent(SDL_KEYUP, SDLK_KP_ENTER), layout, state, m));
  EXPECT_EQ(m.code, WM_KEYUP);
  EXPECT_EQ(m.wParam, VK_RETURN);

  // Keys pressed with Alt, and unknown keys, give nothing.
  EXPECT_FALSE(TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT), layout, state, m));
  EXPECT_FALSE(TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_CAPSLOCK), layout, state, m));
}

TEST(SdlEventsTest, WindowCloseIsWmCloseAndSdlQuitIsNothing) {
  ScreenLayout layout;
  SdlInputState state;
  Message m;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_TRUE(TranslateSdlEvent(e, layout, state, m));
  EXPECT_EQ(m.code, WM_CLOSE);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  ASSERT_TRUE(TranslateSdlEvent(e, layout, state, m));
  EXPECT_EQ(m.code, WM_PAINT);
  SDL_zero(e);
  e.type = SDL_QUIT;
  // SDL also sends SDL_QUIT when the last window is closed, so translating it too would ask for
  // the close twice.
  EXPECT_FALSE(TranslateSdlEvent(e, layout, state, m));
}

TEST(SdlEventsTest, MouseEventsCarryGamePointsAndButtons) {
  ScreenLayout full{1920, 1080, true, 1};
  SdlInputState state;
  Message m;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 960;
  e.button.y = 540;
  ASSERT_TRUE(TranslateSdlEvent(e, full, state, m));
  EXPECT_EQ(m.code, WM_LBUTTONDOWN);
  // At scale 1920 / 1024 = 1.875 the point 960, 540 becomes 512, 288.
  EXPECT_EQ(PointParamX(m.lParam), 512);
  EXPECT_EQ(PointParamY(m.lParam), 288);
  EXPECT_TRUE(m.wParam & MK_LBUTTON);

  // This event names just the right button. That the left one is still down can be known only from
  // the state kept since the press above.
  e.button.button = SDL_BUTTON_RIGHT;
  e.type = SDL_MOUSEBUTTONUP;
  ASSERT_TRUE(TranslateSdlEvent(e, full, state, m));
  EXPECT_EQ(m.code, WM_RBUTTONUP);
  EXPECT_EQ(m.wParam & (MK_LBUTTON | MK_RBUTTON), MK_LBUTTON) << "left still held";
  e.button.button = SDL_BUTTON_MIDDLE;
  EXPECT_FALSE(TranslateSdlEvent(e, full, state, m));

  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 0;
  e.motion.y = 0;
  // The motion event's own button mask says that nothing is held, and it wins over the left press
  // still remembered in the state.
  e.motion.state = 0;
  ASSERT_TRUE(TranslateSdlEvent(e, ScreenLayout{1024, 768, true, 0}, state, m));
  EXPECT_EQ(m.code, WM_MOUSEMOVE);
  // The 4:3 layout has 96 rows above the picture, so the top row gives a negative y that must
  // survive being packed into lParam.
  EXPECT_EQ(PointParamY(m.lParam), -96);
  EXPECT_EQ(m.wParam & MK_LBUTTON, 0u);

  // Wheel: up is a positive signed wParam, down negative; flipped devices invert.
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  ASSERT_TRUE(TranslateSdlEvent(e, full, state, m));
  EXPECT_EQ(m.code, WM_MOUSEWHEEL);
  // wParam is unsigned; without the cast a negative wheel step would also compare as greater than
  // 0.
  EXPECT_GT(static_cast<int32_t>(m.wParam), 0);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  ASSERT_TRUE(TranslateSdlEvent(e, full, state, m));
  EXPECT_LT(static_cast<int32_t>(m.wParam), 0);
  // Sideways scrolling alone gives no message.
  e.wheel.y = 0;
  e.wheel.x = 1;
  EXPECT_FALSE(TranslateSdlEvent(e, full, state, m));
}

}  // namespace
}  // namespace orv
