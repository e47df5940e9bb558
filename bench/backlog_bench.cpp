// Drawing a full backlog page (17 rows of 32 double-byte characters, the
// installed Japanese font at size 24 with an outline) into the frame buffer:
// idle, from each cell's glyph cache, and just changed, when every glyph is
// read from the font again.
#include <benchmark/benchmark.h>

#include <string>

#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/settings.h"
#include "text/backlog_object.h"
#include "text/backlog_steps.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

void FullPage() {
  Engine().state.store(kStateRunning);
  InitPresenter();
  // "ＭＳ ゴシック", outlined all round.
  SetFontSettings("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", 24, 0xFFFFFF, 0x000000, 400, 0x1111);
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
  CloseGlyphSource();
  ReleasePresenter();
}

void BM_BacklogPageIdle(benchmark::State& state) {
  FullPage();
  for (auto _ : state) {
    MarkWholeScreenDirty();
    DrawBacklogPage();
  }
  Done();
}
BENCHMARK(BM_BacklogPageIdle)->Unit(benchmark::kMicrosecond);

void BM_BacklogPageChanged(benchmark::State& state) {
  FullPage();
  for (auto _ : state) {
    MarkWholeScreenDirty();
    TheBacklog().changed.store(1);
    DrawBacklogPage();
  }
  Done();
}
BENCHMARK(BM_BacklogPageChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
