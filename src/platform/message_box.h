// Message boxes with the Windows button sets, styles and result codes the
// engine's callers use. Shown with SDL on the main thread; when no display can
// show one, the text goes to stderr and the default button is the answer.
// Tests install a handler that records the request and answers it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct SDL_Window;

namespace orv {

// Style bits.
enum : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbTypeMask = 0xF,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbIconMask = 0xF0,
  kMbDefButton1 = 0x000,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
  kMbDefButtonMask = 0xF00,
};

// Results.
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

struct MessageBoxQuery {
  std::string caption;  // CP932
  std::string text;     // CP932
  uint32_t style = 0;
  bool hasOwner = false;
};

// Shows the box (owner may be null) and returns the result code of the button
// chosen. Off the main thread the call goes through the installed route.
int ShowMessageBox(SDL_Window* owner, std::string_view caption, std::string_view text, uint32_t style);
// The result of the default button of a style (what Enter would choose).
int DefaultMessageBoxAnswer(uint32_t style);
// Installs a handler that replaces the display (nullptr function removes it).
void SetMessageBoxHandlerForTesting(std::function<int(const MessageBoxQuery&)> handler);
// Installs the route by which a call off the main thread asks the main thread
// to show the box and waits for its answer (the window installs it).
void SetMessageBoxRoute(std::function<int(const MessageBoxQuery&)> route);

}  // namespace orv
