// Rendering characters ahead into the text-image cache as LoadFont does (500
// characters at size 24 with the installed Japanese font), and looking glyph
// images up in a cache of that size.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/settings.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

// 500 double-byte codes: the hiragana and katakana rows, then kanji.
std::vector<uint32_t> Codes() {
  std::vector<uint32_t> codes;
  for (uint32_t lead : {0x82u, 0x83u, 0x88u, 0x89u, 0x8Au})
    for (uint32_t trail = 0x40; trail <= 0xFC && codes.size() < 500; ++trail)
      if (trail != 0x7F) codes.push_back(lead << 8 | trail);
  codes.resize(500);
  return codes;
}

FontObject MakeFont() {
  FontObject font;
  CreateFontWithStyle(&font, "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", 24, 400, 0, 0, 0);
  font.textColour = 0xFFFFFF;
  return font;
}

void BM_LoadFont500At24(benchmark::State& state) {
  InitGlyphCache();
  FontObject font = MakeFont();
  const std::vector<uint32_t> codes = Codes();
  std::vector<uint32_t> ids;
  ids.reserve(codes.size());
  for (auto _ : state) {
    ids.clear();
    for (uint32_t code : codes) ids.push_back(static_cast<uint32_t>(RenderTextImage(&font, code)));
    state.PauseTiming();
    for (uint32_t id : ids) DeleteTextImage(id);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  ReleaseFontHandle(&font);
  CloseGlyphSource();
}
BENCHMARK(BM_LoadFont500At24)->Unit(benchmark::kMillisecond);

void BM_FindTextImage(benchmark::State& state) {
  InitGlyphCache();
  FontObject font = MakeFont();
  const std::vector<uint32_t> codes = Codes();
  for (uint32_t code : codes) RenderTextImage(&font, code);
  size_t i = 0;
  for (auto _ : state) {
    std::shared_ptr<const TextImageEntry> entry;
    GlyphMetrics metrics;
    benchmark::DoNotOptimize(FindTextImage(nullptr, &font, codes[i], &entry, &metrics));
    i = (i + 1) % codes.size();
  }
  state.SetItemsProcessed(state.iterations());
  ReleaseFontHandle(&font);
  InitGlyphCache();
  CloseGlyphSource();
}
BENCHMARK(BM_FindTextImage);

}  // namespace
}  // namespace orv
