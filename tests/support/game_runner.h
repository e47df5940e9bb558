// Plays a game folder headless, the way the program does: the real start-up
// chain, main loop and shutdown run in a child process (SDL's dummy drivers)
// while a driver thread follows a list of actions: wait until the script waits
// for input, click, press keys, capture the shown picture, close the window or
// send SIGTERM. The child is forked so that every run starts from a clean
// process and a crash or hang of the game cannot take the test down.
//
// Frames are captured through the presenter's capture backend. When the
// environment names a folder in ORV_E2E_PNG_DIR, every captured frame is also
// written there as <prefix><name>.png.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

struct GameAction {
  enum Kind {
    kWaitForInput,  // until a script waits for a click or Enter and the picture is still
    kSleep,         // ms of real time
    kClick,         // the mouse moved to (x, y), the left button pressed and released there
    kMouseMove,     // the mouse moved to (x, y); the left button held after a MouseDown (a drag)
    kMouseDown,     // the left button pressed at (x, y)
    kMouseUp,       // the left button released at (x, y)
    kKey,           // an SDL keycode pressed and released
    kCapture,       // the shown picture, under name
    kCloseWindow,   // the window's close button
    kSigterm,       // SIGTERM to the process
    kWaitRunning,   // until the game runs (engine state 256)
    kMeasureCpu,    // ms of real time, noting the processor time the whole program used in it
    kProbe,         // runs probe in the game's process and keeps its text under name
    kKeyDown,       // an SDL keycode pressed (and held until kKeyUp)
    kKeyUp,         // an SDL keycode released
    kReportWiring,  // what the program's wiring filled (GameRunResult::wiring)
    kWheel,         // the mouse at (x, y), the wheel turned ms notches (above 0 up, below 0 down)
    kRightClick,    // the mouse moved to (x, y), the right button pressed and released there
  };
  Kind kind = kSleep;
  int x = 0, y = 0;
  int ms = 0;
  int32_t key = 0;
  std::string name;
  std::function<std::string()> probe;
  std::string expect;  // kProbe with ms > 0: polled until it reads this
};

GameAction WaitForInput(int timeoutMs = 30000);
GameAction SleepFor(int ms);
GameAction Click(int x, int y);
// The pieces of a click, for a script that must see each of them on its own
// (a select tests its buttons once per input): put WaitForInput between them.
GameAction MoveMouse(int x, int y);
GameAction MouseDown(int x, int y);
GameAction MouseUp(int x, int y);
GameAction PressKey(int32_t sdlKeycode);
GameAction Capture(const std::string& name);
GameAction CloseWindow();
GameAction SendSigterm();
GameAction WaitRunning(int timeoutMs = 30000);
// The processor time (user and system, all threads) the program uses over ms
// of real time, reported under name: an idle game uses little of it.
GameAction MeasureCpu(const std::string& name, int ms);
// Reads engine state inside the game's process (on the driver thread, while
// the game runs); the text comes back in GameRunResult::probes[name].
GameAction Probe(const std::string& name, std::function<std::string()> probe);
// As Probe, polled until it reads expect or timeoutMs passes (the last text is
// kept): a step that must have reached the game before the next input is sent.
GameAction ProbeUntil(const std::string& name, const std::string& expect, std::function<std::string()> probe,
                      int timeoutMs = 15000);
// A key pressed now and released by a later action (a held key: as on X11 and
// Wayland for modifiers, no repeated key-downs are sent in between).
GameAction KeyDown(int32_t sdlKeycode);
GameAction KeyUp(int32_t sdlKeycode);
GameAction ReportWiring();
// The wheel turned at (x, y): notches above 0 up (away from the player), below 0 down.
GameAction TurnWheel(int x, int y, int notches);
GameAction RightClick(int x, int y);

struct CapturedFrame {
  std::string name;
  uint32_t checksum = 0;          // PixelChecksum of the picture
  std::vector<uint32_t> pixels;   // 1024x576, B,G,R,A bytes in memory
  uint32_t At(int x, int y) const { return pixels[size_t(y) * 1024 + size_t(x)]; }
};

struct GameRunResult {
  int exitCode = -1;      // the program's exit code; -1 when it did not exit
  int signal = 0;         // the signal that ended it (a crash), else 0
  bool timedOut = false;  // killed at the run's time limit
  bool actionsDone = false;
  std::string failure;    // the action that could not be completed, if any
  // Real ms from the last close or SIGTERM to the end of the main loop and
  // shutdown; -1 when neither was sent.
  double msToExit = -1;
  std::string errorOutput;  // what the program wrote to stderr
  std::vector<CapturedFrame> frames;
  std::map<std::string, double> cpuMs;  // by the name of each MeasureCpu
  std::map<std::string, std::string> probes;  // one line of text each
  // With recordSound: the mixed output, 44100 Hz signed 16-bit stereo,
  // left and right interleaved.
  std::vector<int16_t> sound;
  // The program's wiring as ReportWiring saw it: name -> "installed", "default"
  // (empty, a fallback of the caller's own layer serves) or "empty".
  std::map<std::string, std::string> wiring;

  const CapturedFrame* Frame(const std::string& name) const;
  // A one-line account for assertion messages.
  std::string Describe() const;
};

struct GameRunOptions {
  int timeLimitMs = 120000;  // the whole run
  int blendWorkers = 1;      // pinned, so that frames do not depend on the processor count
  int settleMs = 150;        // how long the picture must stay unchanged to count as still
  // Records what the game plays (SDL's disk audio driver) into the result's
  // sound instead of playing it to nothing.
  bool recordSound = false;
};

// Inside the game's process (a probe): the rectangle of every present shown
// so far, in order (x1 and y1 exclusive).
struct PresentedRect {
  int x0, y0, x1, y1;
};
std::vector<PresentedRect> PresentedRects();

// Plays the game in folder (a UTF-8 path) with the actions in order. When the
// actions run out, the game goes on until it ends by itself or the time limit.
GameRunResult RunGame(const std::string& folder, const std::vector<GameAction>& actions,
                      const GameRunOptions& options = {});

}  // namespace orv::test
