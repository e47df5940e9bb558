// Timing of what the player sees, measured on the real program: it is started
// as a process (SDL's dummy drivers) with a small preloaded probe that notes
// every SDL_RenderPresent and the green level the uploads left at one pixel
// (probe/present_probe_shim.c). Launch is the moment before fork and exec.
//   FirstPicture              - launch to the first present that shows a drawn
//                               picture (an upload carried a pixel that is not
//                               black: presents of the still empty window do
//                               not count), playing the demo, and the same for
//                               the least SDL program that shows one picture
//                               (probe/minimal_present.c), launched in turn:
//     demo_picture_ms, minimal_picture_ms, demo_over_minimal  medians of ten
//     demo_first_present_ms  the demo's first present of any kind
//     demo_empty_presents    presents of the empty window before the picture
//     *_loaded_ms     launch to the moment every library was loaded (the
//                     dynamic loader's share)
//     *_faults        minor page faults up to the picture: each fresh page
//                     touched costs one, whatever the machine's load
//   FadePictures              - a single 1000 ms linear fade of a green square
//                               over black under the real clock:
//     pictures_per_s  distinct pictures shown a second while the fade ran
//     distinct        distinct pictures of the fade
//     repeats         presents during the fade that showed the picture before
//     longest_gap_ms  the longest time between two distinct pictures
//     step_min/max    the smallest and largest rise of the green level from
//                     one picture to the next (an even fade: 4 and 5)
// Times are CLOCK_MONOTONIC; each figure is the mean over the iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "probe/present_note.h"
#include "support/game_ini.h"
#include "support/temp_dir.h"

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A program started with the probe preloaded, its notes read from a pipe.
class ProbedProgram {
 public:
  ProbedProgram(const std::string& program, const std::string& folder, int probeX, int probeY) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Settings, saves and the one-copy lock go to a folder of the run's own.
    const std::string& home = home_.path();
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=dummy",
        "HOME=" + home,
        "XDG_DATA_HOME=" + home + "/data",
        "ORV_INSTANCE_LOCK=" + home + "/instance.lock",
        std::string("LD_PRELOAD=") + ORV_PRESENT_PROBE_SHIM,
        "ORV_PRESENT_PROBE_FD=" + std::to_string(fds[1]),
        "ORV_PRESENT_PROBE_X=" + std::to_string(probeX),
        "ORV_PRESENT_PROBE_Y=" + std::to_string(probeY),
    };
    // A sanitized build's runtime would refuse a library loaded before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    launchNs_ = NowNs();
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (chdir(folder.c_str()) != 0) _exit(125);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~ProbedProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool Started() const { return pid_ > 0 && fd_ >= 0; }
  int64_t LaunchNs() const { return launchNs_; }

  // The next note, or false when the program ended or timeoutMs passed.
  bool Next(PresentNote& note, int timeoutMs) {
    size_t have = 0;
    char* out = reinterpret_cast<char*>(&note);
    const int64_t end = NowNs() + int64_t(timeoutMs) * 1000000;
    while (have < sizeof note) {
      pollfd p{fd_, POLLIN, 0};
      const int64_t left = (end - NowNs()) / 1000000;
      if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
      ssize_t n = read(fd_, out + have, sizeof note - have);
      if (n <= 0) return false;
      have += size_t(n);
    }
    return true;
  }

 private:
  orv::test::TempDir home_;
  pid_t pid_ = -1;
  int fd_ = -1;
  int64_t launchNs_ = 0;
};

// Launch to the first present of a drawn picture, and what came before it.
struct FirstPicture {
  double pictureMs = 0, firstPresentMs = 0, loadedMs = 0, faults = 0, emptyPresents = 0;
};

bool MeasureFirstPicture(const std::string& program, const std::string& folder, FirstPicture& out) {
  ProbedProgram run(program, folder, 0, 0);
  PresentNote note{};
  if (!run.Started() || !run.Next(note, 20000) || note.green != PRESENT_NOTE_LOADED) return false;
  out.loadedMs = double(note.ns - run.LaunchNs()) / 1e6;
  for (int presents = 0;; ++presents) {
    if (!run.Next(note, 20000)) return false;
    if (presents == 0) out.firstPresentMs = double(note.ns - run.LaunchNs()) / 1e6;
    if (note.drawn) {
      out.pictureMs = double(note.ns - run.LaunchNs()) / 1e6;
      out.faults = note.faults;
      out.emptyPresents = presents;
      return true;
    }
  }
}

// The demo and the minimal program launched in turn, ten times each, so that
// the machine's load falls on both alike; medians.
void BM_FirstPicture(benchmark::State& state) {
  orv::test::TempDir minimalFolder;
  std::vector<FirstPicture> demo, minimal;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      FirstPicture d, m;
      if (!MeasureFirstPicture(ORV_PROGRAM, ORV_DEMO_FOLDER, d) ||
          !MeasureFirstPicture(ORV_MINIMAL_PRESENT, minimalFolder.path(), m))
        return state.SkipWithError("no drawn picture was presented");
      demo.push_back(d), minimal.push_back(m);
    }
    state.SetIterationTime(0.001);
  }
  const auto median = [](const std::vector<FirstPicture>& runs, double FirstPicture::*field) {
    std::vector<double> v;
    for (const FirstPicture& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double demoMs = median(demo, &FirstPicture::pictureMs), minimalMs = median(minimal, &FirstPicture::pictureMs);
  state.counters["demo_picture_ms"] = demoMs;
  state.counters["minimal_picture_ms"] = minimalMs;
  state.counters["demo_over_minimal"] = demoMs / minimalMs;
  state.counters["demo_first_present_ms"] = median(demo, &FirstPicture::firstPresentMs);
  state.counters["demo_empty_presents"] = median(demo, &FirstPicture::emptyPresents);
  state.counters["demo_loaded_ms"] = median(demo, &FirstPicture::loadedMs);
  state.counters["minimal_loaded_ms"] = median(minimal, &FirstPicture::loadedMs);
  state.counters["demo_faults"] = median(demo, &FirstPicture::faults);
  state.counters["minimal_faults"] = median(minimal, &FirstPicture::faults);
}
BENCHMARK(BM_FirstPicture)->Name("FirstPicture")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The square starts hidden; the fade begins once start-up has settled.
constexpr char kFadeScript[] =
    "// one linear fade\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  CreateColor(\"spr\", 10, 100, 100, 64, 64, #00FF00);\r\n"
    "  Fade(\"spr\", 0, 0);\r\n"
    "  Wait(500);\r\n"
    "  Fade(\"spr\", 1000, 1000, null, true);\r\n"
    "  Wait(3600000);\r\n"
    "}\r\n";

struct FadeFigures {
  double rate = 0, distinct = 0, repeats = 0, gap = 0, stepMin = 256, stepMax = 0;
};

// Follows the presents from the first that left the level 0 to the one that
// reached 255.
bool MeasureFade(ProbedProgram& run, FadeFigures& f) {
  PresentNote note{};
  int level = 0;
  int64_t first = -1, lastChange = 0;
  while (level != 255) {
    if (!run.Next(note, 20000)) return false;
    if (note.green <= 0 && first < 0) continue;
    if (first < 0) first = lastChange = note.ns;
    if (note.green == level) {
      ++f.repeats;
      continue;
    }
    if (note.green < level) return false;
    ++f.distinct;
    f.stepMin = std::min<double>(f.stepMin, note.green - level);
    f.stepMax = std::max<double>(f.stepMax, note.green - level);
    f.gap = std::max(f.gap, double(note.ns - lastChange) / 1e6);
    lastChange = note.ns;
    level = note.green;
  }
  // distinct - 1 intervals from the first picture to the last.
  f.rate = lastChange > first ? (f.distinct - 1) * 1e9 / double(lastChange - first) : 0;
  return true;
}

void BM_FadePictures(benchmark::State& state) {
  orv::test::TempDir game;
  game.Write("system/System.ini", orv::test::MinimalSystemIni("main.txt", "bench"));
  game.Write("main.txt", kFadeScript);
  FadeFigures sum;
  sum.stepMin = sum.stepMax = 0;
  for (auto _ : state) {
    ProbedProgram run(ORV_PROGRAM, game.path(), 120, 120);
    FadeFigures f;
    if (!run.Started() || !MeasureFade(run, f)) return state.SkipWithError("the fade was not seen to its end");
    sum.rate += f.rate, sum.distinct += f.distinct, sum.repeats += f.repeats, sum.gap += f.gap;
    sum.stepMin += f.stepMin, sum.stepMax += f.stepMax;
  }
  const double n = double(state.iterations());
  state.counters["pictures_per_s"] = sum.rate / n;
  state.counters["distinct"] = sum.distinct / n;
  state.counters["repeats"] = sum.repeats / n;
  state.counters["longest_gap_ms"] = sum.gap / n;
  state.counters["step_min"] = sum.stepMin / n;
  state.counters["step_max"] = sum.stepMax / n;
}
BENCHMARK(BM_FadePictures)->Name("FadePictures")->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
