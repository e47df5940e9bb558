// The engine's window messages: records with a Windows message number, wParam
// and lParam, as the window handlers expect them, and the queues they arrive
// through. The main thread takes them from a MessageSource (SDL in the game,
// an in-memory queue in tests); any thread may post to it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orv {

// Window message numbers.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_USER = 0x0400;

// Private messages of the game window.
constexpr uint32_t kMsgRestoreDisplayAndEnterFullScreen = 1039;
constexpr uint32_t kMsgEnterFullScreen = 1040;
constexpr uint32_t kMsgShowMessageBox = 1041;
constexpr uint32_t kMsgSetWindowMode = 1042;
// wParam of kMsgSetWindowMode: toggle; enter full screen (again, for a new
// presentation); or the mode wanted, switched only when the window is not in
// it already.
constexpr uintptr_t kWindowModeToggle = 0;
constexpr uintptr_t kWindowModeFullScreen = 1;
constexpr uintptr_t kWindowModeWantWindow = 2;
constexpr uintptr_t kWindowModeWantFullScreen = 3;
constexpr uint32_t kMsgMovieNotify = WM_USER + 1234;  // 2258

// Messages the pump serves itself, before any window handler sees them.
constexpr uint32_t kMsgWake = 0x8001;          // only ends the main thread's wait
constexpr uint32_t kMsgMainThreadCall = 0x8002;  // runs Message::call on the main thread
constexpr uint32_t kMsgPresent = 0x8003;         // the frame thread staged a frame to show

// Button flags in the wParam of mouse messages.
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_RBUTTON = 0x0002;
constexpr uintptr_t MK_SHIFT = 0x0004;
constexpr uintptr_t MK_CONTROL = 0x0008;
constexpr int kWheelDelta = 120;

// Virtual-key codes used by the key handlers.
constexpr uint32_t VK_TAB = 9;
constexpr uint32_t VK_RETURN = 13;
constexpr uint32_t VK_SHIFT = 16;
constexpr uint32_t VK_CONTROL = 17;
constexpr uint32_t VK_ESCAPE = 27;
constexpr uint32_t VK_SPACE = 32;
constexpr uint32_t VK_PRIOR = 33;  // Page Up
constexpr uint32_t VK_NEXT = 34;   // Page Down
constexpr uint32_t VK_END = 35;
constexpr uint32_t VK_HOME = 36;
constexpr uint32_t VK_LEFT = 37;
constexpr uint32_t VK_UP = 38;
constexpr uint32_t VK_RIGHT = 39;
constexpr uint32_t VK_DOWN = 40;
constexpr uint32_t VK_A = 65;
constexpr uint32_t VK_Z = 90;
constexpr uint32_t VK_F1 = 112;

// lParam of mouse messages: x in the low 16 bits, y in the next 16, both signed.
constexpr intptr_t MakePointParam(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int PointParamX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int PointParamY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// lParam of key messages: repeat count 1, the scan code, bit 30 when the key
// was already down (a repeat), bits 30 and 31 on a release. Never 0.
constexpr intptr_t MakeKeyParam(uint32_t scanCode, bool repeat, bool release) {
  uint32_t v = 1u | ((scanCode & 0xFFu) << 16);
  if (repeat || release) v |= 1u << 30;
  if (release) v |= 1u << 31;
  return static_cast<intptr_t>(v);
}

// wParam of WM_MOUSEWHEEL: the signed delta in the high 16 bits, so that read
// as a signed 32-bit value it is above 0 for a turn up.
constexpr uintptr_t MakeWheelParam(int delta, uintptr_t buttons) {
  return static_cast<uintptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) |
                                (buttons & 0xFFFF));
}

// The completion of a message that its sender waits for. The sender and the
// handler share it, so a sender that gives up (quit) leaves nothing dangling.
struct SentMessage {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  intptr_t result = 0;
  // Data the message's wParam points into (for example a message-box request);
  // kept alive here as long as either side holds the message.
  std::shared_ptr<void> payload;

  void Finish(intptr_t value);
};

struct Message {
  uint32_t code = WM_NULL;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::shared_ptr<SentMessage> sent;  // set when the sender waits for the result
  std::function<void()> call;         // kMsgMainThreadCall only
  bool subWindow = false;             // for the menu bar's window (points in its own pixels)
};

// Where the main thread's messages come from.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // Blocks until a message arrives (GetMessage). False when the source is
  // closed and empty.
  virtual bool Wait(Message& out) = 0;
  // Takes a pending message without blocking (PeekMessage with removal).
  virtual bool Poll(Message& out) = 0;
  // Queues a message from any thread. False when it could not be queued.
  virtual bool Post(Message message) = 0;
};

// A thread-safe queue without SDL: tests feed records through it.
class InMemoryMessageSource : public MessageSource {
 public:
  bool Wait(Message& out) override;
  bool Poll(Message& out) override;
  bool Post(Message message) override;
  // Wakes Wait for good: once empty, it returns false.
  void Close();
  size_t Pending();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

// Installs the source the main thread pumps and marks the calling thread as
// the main thread (MarkMainThread). nullptr removes it (posts then fail).
void InstallMessageSource(std::shared_ptr<MessageSource> source);
std::shared_ptr<MessageSource> CurrentMessageSource();

// Posts a message to the main thread (PostMessage). False without a source.
bool PostGameMessage(Message message);
bool PostGameMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0);
// Ends the main thread's current wait so that it looks at the engine state.
void WakeMainThread();
// Runs fn on the main thread: at once when already there, else posted.
void RunOnMainThread(std::function<void()> fn);

}  // namespace orv
