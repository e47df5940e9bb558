#include "support/game_runner.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "compositor/blend_workers.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/engine_state.h"
#include "app/startup.h"
#include "app/wiring_report.h"
#include "platform/main_thread.h"
#include "platform/message.h"
#include "platform/quit_signals.h"
#include "platform/sdl_window.h"
#include "script/interpreter.h"
#include "core/wait_events.h"
#include "scene/scene_engine.h"
#include "scene/text_reveal.h"
#include "support/leak_check.h"
#include "support/temp_dir.h"

namespace orv::test {

GameAction WaitForInput(int timeoutMs) { return {GameAction::kWaitForInput, 0, 0, timeoutMs, 0, {}, {}}; }
GameAction SleepFor(int ms) { return {GameAction::kSleep, 0, 0, ms, 0, {}, {}}; }
GameAction Click(int x, int y) { return {GameAction::kClick, x, y, 0, 0, {}, {}}; }
GameAction MoveMouse(int x, int y) { return {GameAction::kMouseMove, x, y, 0, 0, {}, {}}; }
GameAction MouseDown(int x, int y) { return {GameAction::kMouseDown, x, y, 0, 0, {}, {}}; }
GameAction TurnWheel(int x, int y, int notches) { return {GameAction::kWheel, x, y, notches, 0, {}, {}}; }
GameAction RightClick(int x, int y) { return {GameAction::kRightClick, x, y, 0, 0, {}, {}}; }
GameAction MouseUp(int x, int y) { return {GameAction::kMouseUp, x, y, 0, 0, {}, {}}; }
GameAction PressKey(int32_t sdlKeycode) { return {GameAction::kKey, 0, 0, 0, sdlKeycode, {}, {}}; }
GameAction Capture(const std::string& name) { return {GameAction::kCapture, 0, 0, 0, 0, name, {}}; }
GameAction CloseWindow() { return {GameAction::kCloseWindow, 0, 0, 0, 0, {}, {}}; }
GameAction SendSigterm() { return {GameAction::kSigterm, 0, 0, 0, 0, {}, {}}; }
GameAction WaitRunning(int timeoutMs) { return {GameAction::kWaitRunning, 0, 0, timeoutMs, 0, {}, {}}; }
GameAction MeasureCpu(const std::string& name, int ms) { return {GameAction::kMeasureCpu, 0, 0, ms, 0, name, {}}; }
GameAction Probe(const std::string& name, std::function<std::string()> probe) {
  return {GameAction::kProbe, 0, 0, 0, 0, name, std::move(probe)};
}
GameAction ProbeUntil(const std::string& name, const std::string& expect, std::function<std::string()> probe,
                      int timeoutMs) {
  return {GameAction::kProbe, 0, 0, timeoutMs, 0, name, std::move(probe), expect};
}
GameAction KeyDown(int32_t sdlKeycode) { return {GameAction::kKeyDown, 0, 0, 0, sdlKeycode, {}, {}}; }
GameAction KeyUp(int32_t sdlKeycode) { return {GameAction::kKeyUp, 0, 0, 0, sdlKeycode, {}, {}}; }
GameAction ReportWiring() { return {GameAction::kReportWiring, 0, 0, 0, 0, {}, {}}; }

const CapturedFrame* GameRunResult::Frame(const std::string& name) const {
  for (const CapturedFrame& f : frames)
    if (f.name == name) return &f;
  return nullptr;
}

std::string GameRunResult::Describe() const {
  std::ostringstream s;
  s << "exit " << exitCode << ", signal " << signal << (timedOut ? ", timed out" : "")
    << (actionsDone ? ", all actions done" : ", actions not done") << ", " << frames.size() << " frames";
  if (!failure.empty()) s << ", failed: " << failure;
  if (!errorOutput.empty()) s << "\nstderr:\n" << errorOutput;
  return s.str();
}

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Shows every present in memory and passes it on to the backend the game
// installed itself (the SDL window).
class TeeDisplay : public DisplayBackend {
 public:
  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    capture.Show(picture, rect);
    if (DisplayBackend* n = next.load()) n->Show(picture, rect);
  }
  void ShowSubWindow(const uint32_t* picture, int w, int h) override {
    if (DisplayBackend* n = next.load()) n->ShowSubWindow(picture, w, h);
  }
  void ShowScaled(const DibSurface& surface, const DirtyRect& box) override {
    if (DisplayBackend* n = next.load()) n->ShowScaled(surface, box);
  }
  void SetDisplayForm(int form) override {
    if (DisplayBackend* n = next.load()) n->SetDisplayForm(form);
  }
  CaptureDisplay capture;
  std::atomic<DisplayBackend*> next{nullptr};
};

TeeDisplay* gTee = nullptr;
int (*gStartScene)() = nullptr;

// Replaces the game start's scene-engine step: the capture goes in front of
// whatever backend the start-up installed, before the first frame is drawn.
int StartSceneWithCapture() {
  DisplayBackend* current = GetDisplayBackend();
  if (current != gTee) {
    gTee->next.store(current);
    SetDisplayBackend(gTee);
  }
  return gStartScene();
}

}  // namespace

std::vector<PresentedRect> PresentedRects() {
  std::vector<PresentedRect> rects;
  if (!gTee) return rects;
  for (const CaptureDisplay::Shot& shot : gTee->capture.Shots())
    rects.push_back({shot.rect.x0, shot.rect.y0, shot.rect.x1, shot.rect.y1});
  return rects;
}

namespace {

// User and system time of every thread of this process, in ms.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Driver {
  const std::vector<GameAction>* actions = nullptr;
  GameRunOptions options;
  std::string pngDir;
  std::string pngPrefix;
  std::atomic<bool> ended{false};
  // Results, read after the thread was joined.
  bool done = false;
  std::string failure;
  Clock::time_point quitSent;
  bool quitWasSent = false;
  std::vector<CapturedFrame> frames;
  std::vector<std::pair<std::string, double>> cpu;
  std::vector<std::pair<std::string, std::string>> probes;
  std::vector<WiringEntry> wiring;
  bool leftHeld = false;  // between MouseDown and MouseUp
  uint64_t inputMark = 0;  // waits begun on the click events when input was last sent
  // Calls posted to the main thread behind input, and the last one it ran.
  uint64_t inputCallsPosted = 0;
  std::atomic<uint64_t> inputCallsRun{0};

  // Posts a call behind the events just pushed: the main thread serves its
  // queue in order, so once the call has run, every handler of the input has
  // set or reset its events and woken the waits it ends. Until then a wait
  // that was already waiting (a select waits in slices, and each slice counts
  // as a wait begun) says nothing about the input.
  void PostInputDoneCall() {
    const uint64_t n = ++inputCallsPosted;
    Message m;
    m.code = kMsgMainThreadCall;
    m.call = [this, n] { inputCallsRun.store(n); };
    if (!PostGameMessage(std::move(m))) inputCallsRun.store(n);
  }
  bool InputServed() const { return inputCallsRun.load() >= inputCallsPosted; }

  // Waits on the click events, and click waits that texts began (a text polls
  // its events instead of waiting on them).
  static uint64_t ClickWaitsBegun() {
    uint64_t n = TextClickWaitsBegun();
    for (bool second : {false, true})
      if (Event* e = GetWaitEventOf(second, kInputLeftDown)) n += e->WaitsBegun();
    return n;
  }
  static bool ClickWaited() {
    if (TextWaitingForClick()) return true;
    for (bool second : {false, true})
      if (Event* e = GetWaitEventOf(second, kInputLeftDown); e && e->HasWaiters()) return true;
    return false;
  }

  bool Sleep(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (ended.load()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !ended.load();
  }

  bool WaitRunningState(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Engine().state.load() != kStateRunning) {
      if (ended.load() || Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // A new wait for a click has begun since input was last sent, and the
  // picture has not changed for the settle time.
  bool WaitInput(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (ended.load() || Clock::now() > end) return false;
      if (InputServed() && ClickWaited() && ClickWaitsBegun() > inputMark) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Let the frames that the wait released reach the display: the picture is
    // still when nothing was presented for the settle time and, while the
    // frames run, two whole frame turns passed after the last present (or
    // after the wait was seen) without presenting: a loaded machine may keep
    // the frame thread from its first turn for longer than the settle time.
    // A picture that keeps changing (an endless animation) counts as still
    // after 5 seconds in which the frames did turn.
    size_t shots = gTee->capture.ShotCount();
    const uint64_t turnsAtStart = FrameTurnsRun();
    uint64_t turnsMark = turnsAtStart;
    auto quietSince = Clock::now();
    auto giveUp = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      if (ended.load()) return false;
      const uint64_t turns = FrameTurnsRun();
      const bool framesTurn = IsFrameThreadRunning() && !FramesSuspended() && !FramesHeldByCapture();
      if (MsSince(quietSince) >= options.settleMs && (!framesTurn || turns >= turnsMark + 2)) break;
      if (Clock::now() >= giveUp && (!framesTurn || turns >= turnsAtStart + 2)) break;
      if (Clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      size_t now = gTee->capture.ShotCount();
      if (now != shots) shots = now, quietSince = Clock::now(), turnsMark = FrameTurnsRun();
    }
    return true;
  }

  void Push(SDL_Event& e) {
    if (SDL_PushEvent(&e) != 1) failure = "SDL_PushEvent failed";
  }

  void SendMove(int x, int y) {
    inputMark = ClickWaitsBegun();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;  // a drag between MouseDown and MouseUp
    Push(e);
    PostInputDoneCall();
  }

  void SendButton(int x, int y, bool down, uint8_t button = SDL_BUTTON_LEFT) {
    inputMark = ClickWaitsBegun();
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    leftHeld = down;
    Push(e);
    PostInputDoneCall();
  }

  // A wait that begins while the click is under way counts as a new one.
  void SendClick(int x, int y) {
    uint64_t mark = ClickWaitsBegun();
    SendMove(x, y);
    SendButton(x, y, true);
    Sleep(30);
    SendButton(x, y, false);
    inputMark = mark;
  }

  void SendRightClick(int x, int y) {
    uint64_t mark = ClickWaitsBegun();
    SendMove(x, y);
    SendButton(x, y, true, SDL_BUTTON_RIGHT);
    Sleep(30);
    SendButton(x, y, false, SDL_BUTTON_RIGHT);
    inputMark = mark;
  }

  void SendWheel(int x, int y, int notches) {
    SendMove(x, y);
    inputMark = ClickWaitsBegun();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
    PostInputDoneCall();
  }

  void SendKeyEdge(int32_t key, bool down) {
    inputMark = ClickWaitsBegun();
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    Push(e);
    PostInputDoneCall();
  }

  // As for a click, a wait that begins while the key is down counts as new.
  void SendKey(int32_t key) {
    uint64_t mark = ClickWaitsBegun();
    SendKeyEdge(key, true);
    Sleep(30);
    SendKeyEdge(key, false);
    inputMark = mark;
  }

  void SendClose() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    if (SDL_Window* w = SdlGameWindow()) e.window.windowID = SDL_GetWindowID(w);
    quitSent = Clock::now();
    quitWasSent = true;
    Push(e);
  }

  void DoCapture(const std::string& name) {
    CapturedFrame f;
    f.name = name;
    f.pixels = gTee->capture.Picture();
    f.checksum = PixelChecksum(f.pixels.data(), f.pixels.size());
    if (!pngDir.empty()) gTee->capture.WritePng(pngDir + "/" + pngPrefix + name + ".png");
    frames.push_back(std::move(f));
  }

  void Run() {
    // Input goes to SDL's queue, which exists once the game runs.
    if (!WaitRunningState(options.timeLimitMs)) {
      if (!actions->empty()) failure = "the game never ran";
      return;
    }
    for (size_t i = 0; i < actions->size(); ++i) {
      const GameAction& a = (*actions)[i];
      std::string where = "action " + std::to_string(i);
      bool ok = true;
      switch (a.kind) {
        case GameAction::kWaitForInput:
          ok = WaitInput(a.ms);
          if (!ok) failure = where + ": no wait for input";
          break;
        case GameAction::kWaitRunning:
          ok = WaitRunningState(a.ms);
          if (!ok) failure = where + ": not running";
          break;
        case GameAction::kSleep:
          ok = Sleep(a.ms);
          if (!ok) failure = where + ": the game ended while sleeping";
          break;
        case GameAction::kClick:
          SendClick(a.x, a.y);
          break;
        case GameAction::kMouseMove:
          SendMove(a.x, a.y);
          break;
        case GameAction::kMouseDown:
          SendButton(a.x, a.y, true);
          break;
        case GameAction::kMouseUp:
          SendButton(a.x, a.y, false);
          break;
        case GameAction::kWheel:
          SendWheel(a.x, a.y, a.ms);
          break;
        case GameAction::kRightClick:
          SendRightClick(a.x, a.y);
          break;
        case GameAction::kKey:
          SendKey(a.key);
          break;
        case GameAction::kKeyDown:
          SendKeyEdge(a.key, true);
          break;
        case GameAction::kKeyUp:
          SendKeyEdge(a.key, false);
          break;
        case GameAction::kCapture:
          DoCapture(a.name);
          break;
        case GameAction::kMeasureCpu: {
          const double before = ProcessCpuMs();
          ok = Sleep(a.ms);
          if (!ok) failure = where + ": the game ended while measuring";
          cpu.emplace_back(a.name, ProcessCpuMs() - before);
          break;
        }
        case GameAction::kProbe: {
          std::string text = a.probe ? a.probe() : std::string();
          const auto until = Clock::now() + std::chrono::milliseconds(a.ms);
          while (a.ms > 0 && text != a.expect && Clock::now() < until && !ended.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            text = a.probe();
          }
          for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
          probes.emplace_back(a.name, text);
          break;
        }
        case GameAction::kReportWiring:
          wiring = WiringReport();
          break;
        case GameAction::kCloseWindow:
          SendClose();
          break;
        case GameAction::kSigterm:
          quitSent = Clock::now();
          quitWasSent = true;
          kill(getpid(), SIGTERM);
          break;
      }
      if (!ok) {
        // Nothing more can be driven: close the game so that the run ends.
        if (!ended.load()) SendClose();
        return;
      }
    }
    done = true;
  }
};

// The child: plays the game and writes what the driver saw into resultsDir.
[[noreturn]] void PlayInChild(const std::string& folder, const std::vector<GameAction>& actions,
                              const GameRunOptions& options, const std::string& resultsDir) {
  int err = open((resultsDir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err >= 0) dup2(err, 2), close(err);
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
    _exit(125);
  }
  // As in a fresh process, the start script is the one the game's settings
  // name: a test that ran earlier in this test program may have set another.
  SetStartScriptName("");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", options.recordSound ? "disk" : "dummy", 1);
  if (options.recordSound) setenv("SDL_DISKAUDIOFILE", (resultsDir + "/sound.raw").c_str(), 1);
  setenv("ORV_INSTANCE_LOCK", (resultsDir + "/instance.lock").c_str(), 1);

  Driver driver;
  driver.actions = &actions;
  driver.options = options;
  if (const char* dir = std::getenv("ORV_E2E_PNG_DIR"); dir && *dir) driver.pngDir = dir;
  if (const char* prefix = std::getenv("ORV_E2E_PNG_PREFIX")) driver.pngPrefix = prefix;

  static TeeDisplay tee;
  gTee = &tee;
  for (ChainStep& step : GameStartChain())
    if (std::string(step.name) == "StartSceneEngine" && step.run != StartSceneWithCapture) {
      gStartScene = step.run;
      step.run = StartSceneWithCapture;
    }
  SetBlendWorkerCount(options.blendWorkers);

  // As the program's main does.
  MarkMainThread();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  StartQuitSignalWatch(&RequestQuit);
  std::thread thread([&driver] { driver.Run(); });
  int code = WinMain();
  Clock::time_point exited = Clock::now();
  driver.ended.store(true);
  thread.join();  // the driver's fields are read only after this
  double msToExit =
      driver.quitWasSent ? std::chrono::duration<double, std::milli>(exited - driver.quitSent).count() : -1;
  StopQuitSignalWatch();

  std::ofstream out(resultsDir + "/result.txt");
  out << "done " << (driver.done ? 1 : 0) << "\n";
  out << "msToExit " << msToExit << "\n";
  out << "failure " << driver.failure << "\n";
  for (const WiringEntry& w : driver.wiring)
    out << "wiring " << w.name << " " << (w.installed ? "installed" : w.hasDefault ? "default" : "empty") << "\n";
  for (size_t i = 0; i < driver.frames.size(); ++i) {
    const CapturedFrame& f = driver.frames[i];
    std::string file = resultsDir + "/frame" + std::to_string(i) + ".raw";
    std::ofstream raw(file, std::ios::binary);
    raw.write(reinterpret_cast<const char*>(f.pixels.data()), std::streamsize(f.pixels.size() * 4));
    out << "frame " << f.checksum << " " << f.name << "\n";
  }
  for (const auto& [name, ms] : driver.cpu) out << "cpu " << ms << " " << name << "\n";
  for (const auto& [name, text] : driver.probes) out << "probe " << name << " " << text << "\n";
  out.close();
  code = LeakCheckedExitCode(code);
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

GameRunResult RunGame(const std::string& folder, const std::vector<GameAction>& actions,
                      const GameRunOptions& options) {
  GameRunResult result;
  TempDir results;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    result.failure = "fork failed";
    return result;
  }
  if (pid == 0) PlayInChild(folder, actions, options, results.path());

  auto end = Clock::now() + std::chrono::milliseconds(options.timeLimitMs);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!result.timedOut) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.errorOutput = ReadFileBytes(results.path() + "/stderr.txt");
  if (options.recordSound) {
    const std::string raw = ReadFileBytes(results.path() + "/sound.raw");
    result.sound.resize(raw.size() / 2);
    std::memcpy(result.sound.data(), raw.data(), result.sound.size() * 2);
  }

  std::ifstream in(results.path() + "/result.txt");
  std::string word;
  size_t frameIndex = 0;
  while (in >> word) {
    if (word == "done") {
      int d = 0;
      in >> d;
      result.actionsDone = d != 0;
    } else if (word == "msToExit") {
      in >> result.msToExit;
    } else if (word == "failure") {
      std::getline(in, result.failure);
      if (!result.failure.empty() && result.failure[0] == ' ') result.failure.erase(0, 1);
    } else if (word == "cpu") {
      double ms = 0;
      std::string name;
      in >> ms;
      std::getline(in, name);
      if (!name.empty() && name[0] == ' ') name.erase(0, 1);
      result.cpuMs[name] = ms;
    } else if (word == "wiring") {
      std::string name, state;
      in >> name >> state;
      result.wiring[name] = state;
    } else if (word == "frame") {
      CapturedFrame f;
      in >> f.checksum;
      std::getline(in, f.name);
      if (!f.name.empty() && f.name[0] == ' ') f.name.erase(0, 1);
      std::string raw = ReadFileBytes(results.path() + "/frame" + std::to_string(frameIndex++) + ".raw");
      f.pixels.resize(raw.size() / 4);
      std::memcpy(f.pixels.data(), raw.data(), f.pixels.size() * 4);
      result.frames.push_back(std::move(f));
    } else if (word == "probe") {
      std::string name, text;
      in >> name;
      std::getline(in, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      result.probes[name] = text;
    }
  }
  return result;
}

}  // namespace orv::test
