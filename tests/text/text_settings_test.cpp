// The text settings, the line-breaking lists, the base interval and the text
// icons' frame lists.
#include <gtest/gtest.h>

#include "compositor/image_object.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "platform/cp932.h"
#include "core/variable_store.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "text/icon_pattern.h"
#include "text/text_icons.h"
#include "text/text_settings.h"

namespace orv {
namespace {

// "[テキスト]" and "[アイコン]" sections.
std::string Ini(const std::string& text, const std::string& icons = "") {
  // Both parts go in as they stand, so each key line passed must bring its own \r\n; without it
  // the icon section header would run onto the last text key.
  return "[" + std::string(kSectionText) + "]\r\n" + text + "[" + std::string(kSectionIcon) + "]\r\n" + icons;
}

// Settings, variables and icon lists sit behind free functions and outlive a test, so they are
// reset around each one. Settings especially: once loaded, a later load does not read the file
// again.
class TextSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTextSettings();
    ClearGlobalVariables();
    ClearLocalVariables();
  }
  void TearDown() override {
    ResetTextSettings();
    ReleaseTextIcons();
    UnloadPreloadedFile("");
  }
  void WriteFrame(const std::string& name) {
    // The width of 4 is what the icon test checks on a loaded frame.
    game.Write(name, test::MakePng(4, 2, 6, 8, false, [](int, int, int) { return 200u; }));
  }
  test::TempGameDir game;
};

TEST_F(TextSettingsTest, FirstGameStartReadsTheSectionAndCreatesTheSpeedVariables) {
  // "。、" may not begin a line, "「" may not end one.
  game.Write("system/System.ini", Ini("margin_line=2\r\nbad_start=\x81\x42\x81\x41\r\nbad_end=\x81\x75\r\n"
                                      "ruby_rate=40\r\n"));
  SetVariableNumber("#SYSTEM_text_speed", 500);  // made by the game start before this step
  // Set before the load, which takes the interval over with its fraction dropped: 12.9 gives 12,
  // not 13.
  SetVariableNumber("$SYSTEM_text_interval", 12.9);
  ASSERT_EQ(LoadTextSettings(), 1);
  const TextSettings s = GetTextSettings();
  EXPECT_EQ(s.loaded, 1);
  EXPECT_EQ(s.marginLine, 2);
  EXPECT_EQ(s.marginRow, 0) << "a readable file without the key reads 0";
  EXPECT_FLOAT_EQ(s.rubyRatio, 0.4f);
  EXPECT_EQ(TextBaseInterval(), 12);
  EXPECT_EQ(FindVariable("#SYSTEM_text_speed")->value, 500);
  // Nothing here sets this variable, so finding it shows that the load made it.
  EXPECT_EQ(FindVariable("#SYSTEM_text_auto")->value, 0);
  EXPECT_EQ(FindVariable("#SYSTEM_text_auto")->type, kVarNumber);

  EXPECT_EQ(IsBadStartChar(0x8142), 1);  // 。
  EXPECT_EQ(IsBadStartChar(0x8141), 1);  // 、
  // The list's bytes are 81 42 81 41; 42 81 is the second byte of one character and the first of
  // the next, which a bytewise search would match.
  EXPECT_EQ(IsBadStartChar(0x4281), 0) << "the list is stepped character by character";
  EXPECT_EQ(IsBadStartChar(0x8175), 0);
  EXPECT_EQ(IsBadEndChar(0x8175), 1);

  // A second game start keeps what the first read, whatever the file says now.
  game.Write("system/System.ini", Ini("margin_line=9\r\n"));
  ASSERT_EQ(LoadTextSettings(), 1);
  EXPECT_EQ(GetTextSettings().marginLine, 2);
}

TEST_F(TextSettingsTest, WithoutAFileTheDefaultsStandAndTheSpeedIsCreated) {
  ASSERT_EQ(LoadTextSettings(), 1);
  const TextSettings s = GetTextSettings();
  EXPECT_EQ(s.loaded, 1);
  // Only a missing file leaves 16; a file that merely lacks the key gives 0, as the test above
  // expects.
  EXPECT_EQ(s.marginRow, 16);
  EXPECT_EQ(TextBaseInterval(), 30);
  EXPECT_EQ(FindVariable("#SYSTEM_text_speed")->value, 1000);
}

TEST_F(TextSettingsTest, NegativeIntervalsChangeNothing) {
  ASSERT_EQ(SetTextInterval(45), 1);
  EXPECT_EQ(FindVariable("$SYSTEM_text_interval")->value, 45);
  EXPECT_EQ(SetTextInterval(-1), 0);
  EXPECT_EQ(TextBaseInterval(), 45);
  EXPECT_EQ(FindVariable("$SYSTEM_text_interval")->value, 45);
  // Zero is a valid interval; only values below it are refused.
  EXPECT_EQ(SetTextInterval(0), 1);
  EXPECT_EQ(TextBaseInterval(), 0);
}

TEST(IconPatterns, OnlyOneIntegerConversionIsFormatted) {
  using namespace std::string_view_literals;
  struct Case {
    // A view with a length, because some cases hold NUL bytes; those need the sv suffix, as a
    // plain literal would end at the first NUL.
    std::string_view value;
    // When false, count and name3 are not looked at.
    bool frames;
    int32_t count;
    // The name for number 3. Only the first real conversion takes the number: "%-3x|%d" gives "3
    // |%d", the second one staying as text.
    std::string name3;
  } cases[] = {
      {"data\\ic%02d.png#8", true, 8, "data\\ic03.png"},
      {"a%%b%d#2", true, 2, "a%b3"},
      {"x%d#2000000000", true, kMaxIconFrames, "x3"},
      {"%-3x|%d#1", true, 1, "3  |%d"},
      {"%s%n#3", false, 0, ""},
      {"%ld#3", false, 0, ""},
      {"%999d#3", false, 0, ""},
      {"%99d#3", true, 3, std::string(98, ' ') + "3"},
      // A NUL byte is neither a flag nor a conversion letter.
      {"ic%\0#3"sv, false, 0, ""},
      {"ic%\0d%d#3"sv, true, 3, std::string("ic%\0d3"sv)},
      {"ic%0\0d%x#3"sv, true, 3, std::string("ic%0\0d3"sv)},
      {"ic%\0\0%d#3"sv, true, 3, std::string("ic%\0\0" "3"sv)},
      {"ic%d.png#0", false, 0, ""},
      {"ic%d.png#-2", false, 0, ""},
      {"ic%d.png#x", false, 0, ""},
      {"ic%d.png", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Printed with escapes, so the cases with NUL bytes can be told apart in a failure.
    SCOPED_TRACE(testing::PrintToString(std::string(c.value)));
    const auto p = ParseIconPattern(c.value);
    ASSERT_EQ(p.has_value(), c.frames);
    if (!p) continue;
    EXPECT_EQ(p->count, c.count);
    EXPECT_EQ(FormatIconName(p->pattern, 3), c.name3);
  }
}

TEST_F(TextSettingsTest, IconFramesSkipMissingNumbersUpToTheCount) {
  // Nine numbers less one make exactly eight files. If the missing 03 used up a place in the
  // count, loading would stop at 07 with seven frames.
  for (int i = 0; i <= 8; ++i)
    if (i != 3) WriteFrame("data/ic0" + std::to_string(i) + ".png");
  game.Write("system/System.ini", Ini("", "icon_line=data\\ic%02d.png#8\r\nicon_page=data\\ic%02d.png#0\r\n"
                                          "icon_auto=%s%n#3\r\n"));
  ASSERT_EQ(LoadTextIcons(), 1);
  // Held across the reload below, to show that the old list survives being replaced.
  auto line = GetTextIconFrames(WaitKindLine);
  ASSERT_EQ(line->frames.size(), 8u) << "00 to 08 without 03";
  // The clip points into the list object itself, so a frame's clip is usable only while its list
  // lives.
  for (const auto& frame : line->frames) EXPECT_EQ(frame->clip, &line->scratch);
  EXPECT_TRUE(GetTextIconFrames(WaitKindPage)->frames.empty());
  EXPECT_TRUE(GetTextIconFrames(WaitKindAuto)->frames.empty());

  // A script replaces the list whole; a drawing still holding the old one keeps it.
  SetVariableText("$SYSTEM_text_icon_line", "data\\ic%02d.png#2");
  // The reload takes its pattern from the variable, not the settings file: #2 gives 00 and 01.
  ASSERT_EQ(ReloadTextIcon(WaitKindLine), 1);
  EXPECT_EQ(GetTextIconFrames(WaitKindLine)->frames.size(), 2u);
  EXPECT_EQ(line->frames.size(), 8u);
  EXPECT_EQ(line->frames[7]->image->width, 4);
  SetVariableText("$SYSTEM_text_icon_page", "");
  EXPECT_EQ(ReloadTextIcon(WaitKindPage), 0);
  EXPECT_EQ(ReloadTextIcon(7), 0);
  ASSERT_EQ(ReleaseTextIcons(), 1);
  // After a release the getter still returns a list that can be dereferenced, only without frames.
  EXPECT_TRUE(GetTextIconFrames(WaitKindLine)->frames.empty());
}

TEST_F(TextSettingsTest, IconsWithoutASettingsFileHaveNoFrames) {
  // Unlike the text settings, which load with defaults when there is no file, the icons report 0.
  EXPECT_EQ(LoadTextIcons(), 0);
  EXPECT_TRUE(GetTextIconFrames(WaitKindLine)->frames.empty());
}

}  // namespace
}  // namespace orv
