/*
 * Shows a message box and returns the code of the chosen button, trying four ways in order: an
 * installed handler, the route when the caller is off the main thread, stderr when no display can
 * be used, and SDL's own box. ButtonsOf turns a style into the button list from which the default
 * answer, the close answer and the SDL buttons are all derived. The handler and the route share
 * one mutex. Text and labels stay CP932 until they are printed or passed to SDL.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/cp932.h"
#include "platform/display_loss.h"
#include "platform/main_thread.h"

namespace orv {
namespace {

std::mutex gHandlerMutex;
std::function<int(const MessageBoxQuery&)> gHandler;
std::function<int(const MessageBoxQuery&)> gRoute;

struct Button {
  int id;
  const char* label;  // CP932
};

// The buttons of a style, left to right.
std::vector<Button> ButtonsOf(uint32_t style) {
  static const Button ok{kIdOk, "OK"};
  static const Button cancel{kIdCancel, "\x83\x4C\x83\x83\x83\x93\x83\x5A\x83\x8B"};  // キャンセル
  static const Button yes{kIdYes, "\x82\xCD\x82\xA2"};                              // はい
  static const Button no{kIdNo, "\x82\xA2\x82\xA2\x82\xA6"};                        // いいえ
  static const Button abort{kIdAbort, "\x92\x86\x8E\x7E"};                          // 中止
  static const Button retry{kIdRetry, "\x8D\xC4\x8E\x8E\x8D\x73"};                  // 再試行
  static const Button ignore{kIdIgnore, "\x96\xB3\x8E\x8B"};                        // 無視
  // A type outside the table gets a lone OK, so the list is never empty and
  // DefaultMessageBoxAnswer can index it without a check.
  switch (style & kMbTypeMask) {
    case kMbOkCancel: return {ok, cancel};
    case kMbAbortRetryIgnore: return {abort, retry, ignore};
    case kMbYesNoCancel: return {yes, no, cancel};
    case kMbYesNo: return {yes, no};
    case kMbRetryCancel: return {retry, cancel};
    default: return {ok};
  }
}

// The default button's number sits in bits 8 to 11, counted from 0. Style 0x104 (Yes/No, second
// button) gives index 1, No; 0x201 asks for a third button where OK/Cancel has two, so it falls
// back to index 0, OK.
size_t DefaultIndex(uint32_t style, size_t count) {
  size_t index = (style & kMbDefButtonMask) >> 8;
  return index < count ? index : 0;
}

// The answer when the box is closed without a button: Cancel when there is
// one, else the default (the button sets without Cancel cannot be closed).
int CloseAnswer(uint32_t style) {
  for (const Button& b : ButtonsOf(style))
    if (b.id == kIdCancel) return kIdCancel;
  return DefaultMessageBoxAnswer(style);
}

bool DisplayAvailable() {
  auto headless = [](const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  };
  // The driver SDL already runs decides; it is null until SDL's video is initialised, and only
  // then do the environment variables have to predict whether a box could appear.
  if (const char* current = SDL_GetCurrentVideoDriver()) return !headless(current);
  if (headless(std::getenv("SDL_VIDEODRIVER"))) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int ToStderr(std::string_view caption, std::string_view text, uint32_t style) {
  int answer = DefaultMessageBoxAnswer(style);
  const char* label = "OK";
  std::vector<Button> buttons = ButtonsOf(style);
  for (const Button& b : buttons)
    if (b.id == answer) label = b.label;
  std::fprintf(stderr, "[%s] %s\n(%s)\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str(),
               Cp932ToUtf8(label).c_str());
  return answer;
}

}  // namespace

int DefaultMessageBoxAnswer(uint32_t style) {
  std::vector<Button> buttons = ButtonsOf(style);
  return buttons[DefaultIndex(style, buttons.size())].id;
}

void SetMessageBoxRoute(std::function<int(const MessageBoxQuery&)> route) {
  std::lock_guard<std::mutex> guard(gHandlerMutex);
  gRoute = std::move(route);
}

void SetMessageBoxHandlerForTesting(std::function<int(const MessageBoxQuery&)> handler) {
  std::lock_guard<std::mutex> guard(gHandlerMutex);
  gHandler = std::move(handler);
}

int ShowMessageBox(SDL_Window* owner, std::string_view caption, std::string_view text, uint32_t style) {
  std::function<int(const MessageBoxQuery&)> handler, route;
  {
    // Both functions are copied so that they run with the mutex released. A route that waits for
    // the main thread while holding it would deadlock as soon as that thread entered
    // ShowMessageBox.
    std::lock_guard<std::mutex> guard(gHandlerMutex);
    handler = gHandler;
    route = gRoute;
  }
  if (handler || (route && !IsMainThread())) {
    MessageBoxQuery request{std::string(caption), std::string(text), style, owner != nullptr};
    return handler ? handler(request) : route(request);
  }
  if (!DisplayAvailable() || DisplayLost()) return ToStderr(caption, text, style);
  CheckMainThread("SDL_ShowMessageBox");

  std::vector<Button> buttons = ButtonsOf(style);
  size_t defaultIndex = DefaultIndex(style, buttons.size());
  std::vector<std::string> labels;
  // All labels are converted before the first c_str() is taken below: a later push_back could move
  // the strings and leave the button data with dangling pointers.
  for (const Button& b : buttons) labels.push_back(Cp932ToUtf8(b.label));
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == defaultIndex) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // Escape answers Cancel where there is one, and No in the two-button Yes/No box.
    // Abort/Retry/Ignore and a lone OK get no Escape button.
    if (buttons[i].id == kIdCancel || (buttons[i].id == kIdNo && buttons.size() == 2))
      flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, buttons[i].id, labels[i].c_str()});
  }
  Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (style & kMbIconMask) {
    case kMbIconError: flags |= SDL_MESSAGEBOX_ERROR; break;
    case kMbIconWarning: flags |= SDL_MESSAGEBOX_WARNING; break;
    default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
  }
  std::string utf8Caption = Cp932ToUtf8(caption);
  std::string utf8Text = Cp932ToUtf8(text);
  SDL_MessageBoxData box{flags,           owner,      utf8Caption.c_str(), utf8Text.c_str(),
                         int(data.size()), data.data(), nullptr};
  // SDL leaves or sets -1 when the box is closed without a button, which no result code uses, so
  // CloseAnswer can then pick the answer.
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) < 0) return ToStderr(caption, text, style);
  return chosen < 0 ? CloseAnswer(style) : chosen;
}

}  // namespace orv
