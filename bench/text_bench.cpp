// Glyphs made as LoadFont makes them (500 characters at size 24 with the
// installed Japanese font, each rendered into a text-image cache entry), timed
// in turn with FreeType alone loading and rendering the same 500 glyphs of the
// same font file at the same size with the same flags (bench/
// freetype_reference.h). Both sides open their face afresh on every call, so
// that ours reads every glyph from the font ("new"); "made" renders into
// entries from a face that already read the glyphs, which it never
// rasterises again. Also: looking glyph images up in a cache of that size.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/settings.h"
#include "freetype_reference.h"
#include "pair_timer.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

using bench::Clock;

// "ＭＳ Ｐゴシック"
constexpr char kFace[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr int32_t kHeight = 24;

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
  CreateFontWithStyle(&font, kFace, kHeight, 400, 0, 0, 0);
  font.textColour = 0xFFFFFF;
  return font;
}

// Renders every code into a new entry and deletes the entries again.
void RenderAll(FontObject& font, const std::vector<uint32_t>& codes, std::vector<uint32_t>& ids) {
  ids.clear();
  for (uint32_t code : codes) ids.push_back(static_cast<uint32_t>(RenderTextImage(&font, code)));
  for (uint32_t id : ids) DeleteTextImage(id);
}

void BM_GlyphsAgainstFreeType(benchmark::State& state) {
  InitGlyphCache();
  const std::vector<uint32_t> codes = Codes();
  bench::FreeTypeReference reference(kFace, kHeight);
  if (!reference.Ready()) {
    state.SkipWithError("no font file for the face");
    return;
  }
  // One FreeType source for every call: installing it again closes the
  // faces (and their glyphs) but keeps the font file it resolved.
  const std::shared_ptr<GlyphSource> source = MakeFreeTypeSource();
  std::vector<uint32_t> ids;
  ids.reserve(codes.size());
  FontObject made = MakeFont();
  auto fresh = [&] {
    InstallGlyphSource(source);
    FontObject font = MakeFont();
    RenderAll(font, codes, ids);
    ReleaseFontHandle(&font);
  };
  auto again = [&] {
    InstallGlyphSource(source);  // drops the kept faces; `made` still holds its face
    RenderAll(made, codes, ids);
  };
  auto freetype = [&] { benchmark::DoNotOptimize(reference.OpenAndRender(codes)); };
  std::vector<double> t;
  for (auto _ : state) {
    InstallGlyphSource(source);
    ReleaseFontHandle(&made);
    made = MakeFont();
    RenderAll(made, codes, ids);  // the face has read every glyph
    t = bench::TimeInTurn({fresh, again, freetype}, Clock::ThreadCpu);
    state.SetIterationTime(t[0] / static_cast<double>(codes.size()));
  }
  const double n = static_cast<double>(codes.size());
  state.counters["new_us"] = t[0] / n * 1e6;
  state.counters["made_us"] = t[1] / n * 1e6;
  state.counters["freetype_us"] = t[2] / n * 1e6;
  state.counters["new_vs_freetype"] = t[0] / t[2];
  state.counters["made_vs_freetype"] = t[1] / t[2];
  ReleaseFontHandle(&made);
  InitGlyphCache();
  CloseGlyphSource();
  InstallGlyphSource(nullptr);
}
BENCHMARK(BM_GlyphsAgainstFreeType)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
