// CreateText's layout of a text that fills all 2,048 glyph slots, with the
// installed Japanese font at size 24 (each glyph rasterised anew).
#include <benchmark/benchmark.h>

#include <string>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "text/glyph_source.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace orv {
namespace {

// 2,048 double-byte characters: hiragana, katakana and kanji rows in turn.
std::string FullText() {
  std::string text;
  size_t count = 0;
  while (count < static_cast<size_t>(kTextSlots))
    for (uint32_t lead : {0x82u, 0x83u, 0x88u, 0x89u, 0x8Au})
      for (uint32_t trail = 0x9F; trail <= 0xF1 && count < static_cast<size_t>(kTextSlots); ++trail, ++count) {
        text += static_cast<char>(lead);
        text += static_cast<char>(trail);
      }
  return text;
}

void BM_LayoutText2048Glyphs(benchmark::State& state) {
  // "ＭＳ ゴシック"
  SetFontSettings("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", 24, 0xFFFFFF, 0, 400, 0);
  const std::string text = FullText();
  ImageObject* image = CreateImageObject(1024, 1400, 0, 0);
  for (auto _ : state) {
    TextObject* laid = LayoutText(image, text, 0, 24, true);
    benchmark::DoNotOptimize(laid);
    state.PauseTiming();
    FreeTextObject(&laid);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTextSlots);
  FreeImageObject(&image);
  CloseGlyphSource();
}
BENCHMARK(BM_LayoutText2048Glyphs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
