// The backlog page: 17 rows of 32 double-byte characters of the installed
// Japanese font at size 24, outlined all round, drawn into the frame buffer.
//   page/scroll_step: a line scroll (up, then down, in turn) and the page
//     drawn at its new rows, beside the same page drawn idle from its glyphs
//     (what a scroll step adds to an idle frame);
//   glyphs/6x40: 240 outlined glyphs blended from their coverage (the page's
//     blend alone, as 6 rows of 40), at each level beside the scalar reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/presenter.h"
#include "compositor/special_blits.h"
#include "core/engine_state.h"
#include "core/settings.h"
#include "pair_timer.h"
#include "text/backlog_object.h"
#include "text/backlog_steps.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"
#include "text/font_object.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

using bench::Clock;

// "ＭＳ ゴシック"
constexpr char kFace[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

void FullPage() {
  Engine().state.store(kStateRunning);
  InitPresenter();
  SetFontSettings(kFace, 24, 0xFFFFFF, 0x000000, 400, 0x1111);
  InitBacklogFromSettings("");
  // Kanji of the row 0x89 (trail bytes 0x40 to 0x7E).
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 32; ++col) AppendBacklogChar(0x8940 + static_cast<uint32_t>((row * 32 + col) % 63));
  BuildBacklogRows();
  DrawBacklogPage();
  DrawBacklogPage();
}

void Done() {
  FreeBacklog();
  FreeBacklogView();
  CloseGlyphSource();
  ReleasePresenter();
}

void Idle() {
  MarkWholeScreenDirty();
  DrawBacklogPage();
  benchmark::ClobberMemory();
}

void BM_BacklogScrollStep(benchmark::State& state) {
  FullPage();
  ScrollBacklog(kBacklogPageUp);  // room to scroll both ways
  Idle();
  Idle();
  bool up = true;
  auto step = [&] {
    ScrollBacklog(up ? kBacklogLineUp : kBacklogLineDown);
    up = !up;
    Idle();
  };
  std::vector<double> t;
  for (auto _ : state) {
    t = bench::TimeInTurn({step, Idle}, Clock::ThreadCpu);
    state.SetIterationTime(t[0]);
  }
  state.counters["step_us"] = t[0] * 1e6;
  state.counters["idle_us"] = t[1] * 1e6;
  Done();
}
BENCHMARK(BM_BacklogScrollStep)->Name("page/scroll_step")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 240 outlined glyphs (6 rows of 40, the kanji row 0x89) with their coverage
// made once, as the page keeps them.
struct GlyphPage {
  std::vector<std::vector<uint8_t>> coverage;
  std::vector<GlyphCoverage> glyphs;
  std::vector<std::pair<int32_t, int32_t>> at;
};

GlyphPage MakeGlyphPage() {
  GlyphPage page;
  FontObject font;
  CreateFontWithStyle(&font, kFace, 24, 400, 0, 0, 0);
  const TextMetrics tm = font.font->Metrics();
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 40; ++col) {
      const auto read = font.font->Glyph(0x8940 + static_cast<uint32_t>((row * 40 + col) % 63), false);
      if (!read) continue;
      std::vector<uint8_t> alpha(read->levels.size());
      for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = read->levels[i] == 0 ? 0 : static_cast<uint8_t>(std::min(4 * read->levels[i] + 15, 255));
      page.coverage.push_back(std::move(alpha));
      const int32_t rows = static_cast<int32_t>(read->levels.size() / static_cast<size_t>(read->Pitch()));
      page.glyphs.push_back(GlyphCoverage{0x1111, 0xFFFFFF, 0x000000, tm.ascent, read->metrics.blackBoxX, rows,
                                          read->metrics.originX, read->metrics.originY, nullptr});
      page.at.emplace_back(120 + col * 19, 100 + row * 24);
    }
  for (size_t i = 0; i < page.glyphs.size(); ++i) page.glyphs[i].coverage = page.coverage[i].data();
  ReleaseFontHandle(&font);
  return page;
}

void BM_GlyphPage6x40(benchmark::State& state) {
  InitPresenter();
  MarkWholeScreenDirty();
  const GlyphPage page = MakeGlyphPage();
  auto at = [&](BlendLevel level) {
    return [&page, level] {
      SetBlendLevel(level);
      for (size_t i = 0; i < page.glyphs.size(); ++i) BlendGlyphCoverage(page.at[i].first, page.glyphs[i], page.at[i].second);
      benchmark::ClobberMemory();
    };
  };
  std::vector<std::function<void()>> sides{at(BlendLevel::Scalar), at(BlendLevel::Sse2)};
  if (BlendLevelSupported(BlendLevel::Avx2)) sides.push_back(at(BlendLevel::Avx2));
  std::vector<double> t;
  for (auto _ : state) {
    t = bench::TimeInTurn(sides, Clock::ThreadCpu);
    state.SetIterationTime(t.back());
  }
  SetBlendLevel(BestBlendLevel());
  if (page.glyphs.size() != 240) state.SkipWithError("not every glyph could be read");
  state.counters["scalar_us"] = t[0] * 1e6;
  state.counters["sse2_us"] = t[1] * 1e6;
  if (t.size() > 2) state.counters["avx2_us"] = t[2] * 1e6;
  state.counters["best_vs_scalar"] = t[0] / t.back();
  CloseGlyphSource();
  ReleasePresenter();
}
BENCHMARK(BM_GlyphPage6x40)->Name("glyphs/6x40")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
