// A one-second fade played through the program's own start-up under the real
// clock: every present while it runs shows a higher opacity, and presents are
// paced a frame apart instead of coming in pairs (a frame that showed no step
// used to let the next two frames through at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "compositor/presenter.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr char kScript[] =
    "// one linear fade\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  CreateColor(\"spr\", 10, 100, 100, 64, 64, #00FF00);\r\n"
    "  Fade(\"spr\", 0, 0);\r\n"
    "  WaitKey();\r\n"
    "  Fade(\"spr\", 1000, 1000, null, true);\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

constexpr int kProbeX = 120, kProbeY = 120;

// Notes the time and the green level in the square at every present, in
// front of the backend the program installed.
class PresentRecorder : public DisplayBackend {
 public:
  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < marks_.size())
        marks_[count_++] = {std::chrono::steady_clock::now(), int(picture[kProbeY * kFrameWidth + kProbeX] >> 8 & 0xFF)};
    }
    if (next) next->Show(picture, rect);
  }
  void ShowSubWindow(const uint32_t* p, int w, int h) override {
    if (next) next->ShowSubWindow(p, w, h);
  }
  void ShowScaled(const DibSurface& s, const DirtyRect& box) override {
    if (next) next->ShowScaled(s, box);
  }
  void SetDisplayForm(int form) override {
    if (next) next->SetDisplayForm(form);
  }
  // The presents of the fade, from the first that left the level 0 to the
  // first at 255, as "<ms after the present before>:<level>" words.
  std::string Fade() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    size_t i = 0;
    while (i < count_ && marks_[i].green == 0) ++i;
    for (size_t j = i; j < count_; ++j) {
      const double gap = j == i ? 0 : std::chrono::duration<double, std::milli>(marks_[j].at - marks_[j - 1].at).count();
      char word[32];
      std::snprintf(word, sizeof word, "%.1f:%d ", gap, marks_[j].green);
      out += word;
      if (marks_[j].green == 255) break;
    }
    return out;
  }
  DisplayBackend* next = nullptr;

 private:
  struct Mark {
    std::chrono::steady_clock::time_point at;
    int green;
  };
  std::mutex mutex_;
  std::array<Mark, 2048> marks_{};
  size_t count_ = 0;
};

PresentRecorder gRecorder;

TEST(FadePacing, EveryPresentOfAFadeRisesAndPresentsComeAFrameApart) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kScript);
  const std::vector<test::GameAction> actions = {
      test::WaitForInput(),
      test::Probe("install",
                  [] {
                    gRecorder.next = GetDisplayBackend();
                    SetDisplayBackend(&gRecorder);
                    return std::string("1");
                  }),
      test::Click(900, 500),
      test::WaitForInput(),
      test::Probe("fade", [] { return gRecorder.Fade(); }),
      test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();

  struct Present {
    double gap;
    int level;
  };
  std::vector<Present> fade;
  std::string text = r.probes["fade"];
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    std::string word = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    size_t colon = word.find(':');
    if (colon != std::string::npos) fade.push_back({std::stod(word.substr(0, colon)), std::stoi(word.substr(colon + 1))});
  }
  ASSERT_GE(fade.size(), 10u) << text;
  EXPECT_EQ(fade.back().level, 255) << text;
  int close = 0;
  for (size_t i = 1; i < fade.size(); ++i) {
    EXPECT_GT(fade[i].level, fade[i - 1].level) << "present " << i << " showed no step: " << text;
    close += fade[i].gap < 4.0 ? 1 : 0;
  }
  // A late frame may now and then be followed closely by the next; paired
  // presents made every second one come within a millisecond.
  EXPECT_LE(close * 4, int(fade.size())) << close << " presents came within 4 ms of the one before: " << text;
}

}  // namespace
}  // namespace orv
