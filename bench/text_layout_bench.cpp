// CreateText's layout of a text that fills all 2,048 glyph slots (415
// distinct characters: hiragana, katakana and kanji rows in turn) with the
// installed Japanese font at size 24, timed in turn with FreeType alone
// loading and rendering glyphs of the same font file at the same size with
// the same flags (bench/freetype_reference.h):
//   new:  the layout with a face opened afresh, which reads each distinct
//         character from the font once;
//   made: the layout again from a face that read them all before;
//   freetype_2048: FreeType loading and rendering the text's 2,048 codes in
//         order (what a layout that keeps no glyph must at least spend);
//   freetype_415: FreeType loading and rendering each distinct code once
//         (the same glyphs `new` reads).
// Every side opens its face on each call except `made`.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "freetype_reference.h"
#include "pair_timer.h"
#include "text/font_object.h"
#include "text/glyph_source.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace orv {
namespace {

using bench::Clock;

// "ＭＳ ゴシック"
constexpr char kFace[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr int32_t kHeight = 24;

// 2,048 double-byte characters: hiragana, katakana and kanji rows in turn.
std::vector<uint32_t> FullCodes() {
  std::vector<uint32_t> codes;
  while (codes.size() < static_cast<size_t>(kTextSlots))
    for (uint32_t lead : {0x82u, 0x83u, 0x88u, 0x89u, 0x8Au})
      for (uint32_t trail = 0x9F; trail <= 0xF1 && codes.size() < static_cast<size_t>(kTextSlots); ++trail)
        codes.push_back(lead << 8 | trail);
  return codes;
}

std::string TextOf(const std::vector<uint32_t>& codes) {
  std::string text;
  for (uint32_t code : codes) {
    text += static_cast<char>(code >> 8);
    text += static_cast<char>(code & 0xFF);
  }
  return text;
}

void BM_LayoutText2048Glyphs(benchmark::State& state) {
  SetFontSettings(kFace, kHeight, 0xFFFFFF, 0, 400, 0);
  const std::vector<uint32_t> codes = FullCodes();
  const std::set<uint32_t> distinctSet(codes.begin(), codes.end());
  const std::vector<uint32_t> distinct(distinctSet.begin(), distinctSet.end());
  const std::string text = TextOf(codes);
  bench::FreeTypeReference reference(kFace, kHeight);
  if (!reference.Ready()) {
    state.SkipWithError("no font file for the face");
    return;
  }
  const std::shared_ptr<GlyphSource> source = MakeFreeTypeSource();
  InstallGlyphSource(source);
  // A face of another size held open for the whole run keeps the FreeType
  // library, as the program's open fonts do and as the reference keeps its own.
  FontObject library;
  CreateFontWithStyle(&library, kFace, kHeight + 1, 400, 0, 0, 0);
  ImageObject* image = CreateImageObject(1024, 1400, 0, 0);
  int laidOut = 0;
  auto layOut = [&] {
    TextObject* laid = LayoutText(image, text, 0, 24, true);
    laidOut = laid ? 1 : 0;
    FreeTextObject(&laid);
  };
  auto fresh = [&] {
    InstallGlyphSource(source);  // closes the faces and the glyphs they read
    CloseGlyphSource();          // and the selection that holds the last one
    InstallGlyphSource(source);
    layOut();
  };
  auto freetypeAll = [&] { benchmark::DoNotOptimize(reference.OpenAndRender(codes)); };
  auto freetypeDistinct = [&] { benchmark::DoNotOptimize(reference.OpenAndRender(distinct)); };
  std::vector<double> t;
  for (auto _ : state) {
    t = bench::TimeInTurn({fresh, layOut, freetypeAll, freetypeDistinct}, Clock::ThreadCpu, 9, 0.02);
    state.SetIterationTime(t[0]);
  }
  if (!laidOut) state.SkipWithError("the layout failed");
  state.counters["new_ms"] = t[0] * 1e3;
  state.counters["made_ms"] = t[1] * 1e3;
  state.counters["freetype_2048_ms"] = t[2] * 1e3;
  state.counters["freetype_415_ms"] = t[3] * 1e3;
  state.counters["new_vs_ft2048"] = t[0] / t[2];
  state.counters["new_vs_ft415"] = t[0] / t[3];
  state.counters["made_vs_ft2048"] = t[1] / t[2];
  FreeImageObject(&image);
  FreeFontObject(&library);
  CloseGlyphSource();
  InstallGlyphSource(nullptr);
}
BENCHMARK(BM_LayoutText2048Glyphs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
