/*
 * Checks how System.ini becomes the settings block, and what else reading it does: it creates the
 * save folder, publishes #SYSTEM variables and lets values from the shared data file override the
 * settings file. Other tests call single parts directly, such as the save folder rule, the script
 * setters and the voice switches. The settings, variables and engine state are global, so the
 * fixture resets them before each test.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "core/engine_state.h"
#include "core/preload_table.h"
#include "platform/cp932.h"
#include "core/variable_store.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// A System.ini as a game ships it (CR LF line ends, CP932 section names).
std::string SystemIni(const std::string& saveEnable = "TRUE") {
  // Some entries are chosen for their effect: the save script names a file the tests do not
  // create, and the sound section leaves out the music volume so that its default shows.
  std::string s;
  auto line = [&](const std::string& l) { s += l + "\r\n"; };
  line(std::string("[") + kSectionProduct + "]");
  line("bland=Bland");
  line("name=Game Name");
  line("version=1.0");
  line(std::string("[") + kSectionSave + "]");
  line("enable=" + saveEnable);
  line(std::string("[") + kSectionScript + "]");
  line("menu=system/menu.txt");
  line("save=system/missing.txt");
  line("start=main.txt");
  line(std::string("[") + kSectionFont + "]");
  line("size=24");
  line("inline=#FF8000");
  line(std::string("[") + kSectionSound + "]");
  line("se_volume=700");
  line(std::string("[") + kSectionVoice + "]");
  line("all_name=Aoi,Ren");
  return s;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps save folders inside a temporary directory instead of the user's real data directory.
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    // A previous state of running would make ReadSystemIni keep the old block, as the restart test
    // shows.
    Engine().previousState.store(kStateNone);
    ClearSettings();
    // A file without an enable key leaves this switch alone, so it needs a known value before each
    // test.
    SetSavingEnabled(1);
    // Published variables take precedence over the file, so leftovers from an earlier test would
    // change what is read.
    ClearGlobalVariables();
  }
  void TearDown() override { UnloadPreloadedFile(""); }
  // Relative paths resolve here, so the fallback folder "./save" is found as save inside it.
  test::TempGameDir game;
  test::TempDir data;
};

// The constants are CP932 bytes; comparing them with converted UTF-8 text catches a mistyped
// escape.
TEST_F(SettingsTest, SectionNamesAreTheirReadableForms) {
  struct Name {
    const char* bytes;
    const char* readable;
  } names[] = {
      {kSectionBacklog, "バックログ"}, {kSectionProduct, "プロダクト"}, {kSectionSave, "セーブ"},
      {kSectionScript, "スクリプト"},  {kSectionFont, "フォント"},     {kSectionSound, "サウンド"},
      {kSectionVoice, "ボイス"},       {kSectionMenu, "メニュー"},     {kSectionIcon, "アイコン"},
      {kSectionText, "テキスト"},      {kSectionWindow, "ウィンドウ"}, {kDefaultFontFace, "ＭＳ Ｐゴシック"},
  };
  for (const Name& n : names) EXPECT_EQ(Utf8ToCp932(n.readable), n.bytes) << n.readable;
}

TEST_F(SettingsTest, ReadSystemIniAppliesEverySection) {
  game.Write("system/System.ini", SystemIni());
  game.Write("system/menu.txt", "menu");
  ASSERT_EQ(ReadSystemIni(), 1);
  SettingsBlock s = GetSettings();
  EXPECT_EQ(s.bland, "Bland");
  EXPECT_EQ(s.name, "Game Name");
  EXPECT_EQ(s.version, "1.0");

  // The path is built from bland, name and version, in that order.
  const std::string expected = data.path() + "/Bland/Game Name/1.0";
  EXPECT_EQ(s.saveFolder, expected);
  struct stat st;
  EXPECT_EQ(::stat((expected + "/common").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(::stat((expected + "/images").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  EXPECT_EQ(IsSavingEnabled(), 1);
  EXPECT_EQ(s.menuScript, "system/menu.txt");
  EXPECT_EQ(s.saveScript, "") << "a script that names no file is dropped";
  EXPECT_EQ(s.startScript, "main.txt");
  EXPECT_EQ(s.font.face, kDefaultFontFace);
  EXPECT_EQ(s.font.size, 24);
  EXPECT_EQ(s.font.weight, 400);
  EXPECT_EQ(s.font.textColour, 0xFF8000);
  EXPECT_EQ(s.font.outlineColour, 0);
  EXPECT_EQ(s.sound.seVolume, 700);
  // The file has no music volume, so this is the default.
  EXPECT_EQ(s.sound.bgmVolume, 1000);
  EXPECT_EQ(s.sound.voiceOn, 1);
  EXPECT_EQ(s.voiceAllNames, "Aoi,Ren");
  // With no stored choice, the enabled list starts as the full list of names.
  EXPECT_EQ(s.voiceEnableList, "Aoi,Ren");
  EXPECT_EQ(s.basePath, "");
}

TEST_F(SettingsTest, SystemVariablesArePublishedAndTakePrecedence) {
  game.Write("system/System.ini", SystemIni());
  ASSERT_EQ(ReadSystemIni(), 1);
  const std::string folder = data.path() + "/Bland/Game Name/1.0";
  ASSERT_TRUE(FindVariable("#SYSTEM_save_path"));
  EXPECT_EQ(FindVariable("#SYSTEM_save_path")->text, folder);
  EXPECT_EQ(FindVariable("#SYSTEM_sound_bgm")->value, 1);
  EXPECT_EQ(FindVariable("#SYSTEM_sound_volume_se_default")->value, 700);
  EXPECT_EQ(FindVariable("#SYSTEM_sound_volume_se")->value, 700);
  EXPECT_EQ(FindVariable("#SYSTEM_voice_enable_list")->text, "Aoi,Ren");
  EXPECT_EQ(FindVariable("#SYSTEM_voice_enable_another")->value, 1);

  // The player's choices, kept in the shared data file, win over the settings file.
  SetVariableNumber("#SYSTEM_sound_bgm", 0);
  // Only the current volume is changed; its _default partner must still follow the file after the
  // next read.
  SetVariableNumber("#SYSTEM_sound_volume_se", 300);
  SetVariableText("#SYSTEM_voice_enable_list", "Ren");
  SetVariableNumber("#SYSTEM_voice_enable_another", 0);
  ASSERT_EQ(SaveCommonData(), 1);
  // Clearing after the save means that the values seen below can only have come back from the
  // shared data file.
  ClearGlobalVariables();
  ASSERT_EQ(ReadSystemIni(), 1);
  SettingsBlock s = GetSettings();
  EXPECT_EQ(s.sound.bgmOn, 0);
  EXPECT_EQ(s.sound.seVolume, 300);
  EXPECT_EQ(FindVariable("#SYSTEM_sound_volume_se_default")->value, 700) << "the default is rewritten";
  EXPECT_EQ(IsVoiceEnabled("Aoi"), 0);
  EXPECT_EQ(IsVoiceEnabled("Ren"), 1);
  // Mob is not in all_name, so the enable-another switch decides, and that was stored as 0.
  EXPECT_EQ(IsVoiceEnabled("Mob"), 0);
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndTheLocalSaveFolder) {
  // Set to something first, so that the empty base path below proves a reset.
  ASSERT_EQ(SetBasePath("scenario/"), 1);
  ASSERT_EQ(ReadSystemIni(), 1);
  SettingsBlock s = GetSettings();
  EXPECT_EQ(s.saveFolder, "./save");
  EXPECT_TRUE(game.Exists("save/common"));
  EXPECT_TRUE(game.Exists("save/images"));
  EXPECT_EQ(s.font.face, kDefaultFontFace);
  EXPECT_EQ(s.font.textColour, 0xFFFFFF);
  EXPECT_EQ(s.basePath, "") << "reset at every game start";
  EXPECT_EQ(IsSavingEnabled(), 1) << "no enable key leaves saving as it was";
}

TEST_F(SettingsTest, SaveEnableValues) {
  struct Case {
    const char* value;
    int enabled;
  } cases[] = {{"TRUE", 1}, {"true", 1}, {"tRuE", 1}, {"TRUEx", 0}, {"FALSE", 0}, {"1", 0}};
  for (const Case& c : cases) {
    // Starts from the opposite of the expected state, so a read that changes nothing fails in
    // every case.
    SetSavingEnabled(1 - c.enabled);
    ReadSaveSection(SystemIni(c.value));
    EXPECT_EQ(IsSavingEnabled(), c.enabled) << c.value;
  }
}

// All three parts must be present and usable as single folder names. An empty part, a separator or
// ".." makes the whole path fall back to "./save".
TEST_F(SettingsTest, SaveFolderRule) {
  EXPECT_EQ(SaveFolderFor("B", "N", "V"), data.path() + "/B/N/V");
  EXPECT_EQ(SaveFolderFor("B", "N", ""), "./save");
  EXPECT_EQ(SaveFolderFor("", "N", "V"), "./save");
  EXPECT_EQ(SaveFolderFor("B", "../x", "V"), "./save");
  EXPECT_EQ(SaveFolderFor("B", "a\\b", "V"), "./save");
  EXPECT_EQ(SaveFolderFor("B", "..", "V"), "./save");
  // "表" ends in 0x5C but is no separator.
  EXPECT_EQ(SaveFolderFor("B", "\x95\x5C", "V"), data.path() + "/B/\x95\x5C/V");
  // Without XDG_DATA_HOME the folder goes under .local/share in HOME. SetUp sets the variable
  // again for the next test.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", data.path().c_str(), 1);
  EXPECT_EQ(SaveFolderFor("B", "N", "V"), data.path() + "/.local/share/B/N/V");
}

// After a running state, the shortcut and the start script set by hand survive a second read.
// After a sub screen the block is cleared first, so the shortcut is gone and start comes from the
// file again.
TEST_F(SettingsTest, RestartFromRunningKeepsTheBlock) {
  game.Write("system/System.ini", SystemIni());
  ASSERT_EQ(ReadSystemIni(), 1);
  SetShortcutScript('k', "k.txt");
  SetStartScript("chapter2.txt");
  Engine().previousState.store(kStateRunning);
  ASSERT_EQ(ReadSystemIni(), 1);
  EXPECT_EQ(GetShortcutScript('K'), "k.txt");
  EXPECT_EQ(GetSettings().startScript, "chapter2.txt") << "start is read only while none is set";
  Engine().previousState.store(kStateSubScreen);
  ASSERT_EQ(ReadSystemIni(), 1);
  EXPECT_EQ(GetShortcutScript('K'), "");
  EXPECT_EQ(GetSettings().startScript, "main.txt");
}

TEST_F(SettingsTest, ShortcutsScriptsAndVoices) {
  EXPECT_EQ(SetShortcutScript('g', "g.txt"), 1);
  EXPECT_EQ(GetShortcutScript('G'), "g.txt");
  // Both cases of a letter share one entry, so this replaces the script set for 'g'.
  EXPECT_EQ(SetShortcutScript('G', "other.txt"), 1);
  EXPECT_EQ(GetShortcutScript('g'), "other.txt");
  EXPECT_EQ(SetShortcutScript('1', "x"), 0);
  // '[' directly follows 'Z' and '@' directly precedes 'A', so these two probe the edges of the
  // letter range.
  EXPECT_EQ(SetShortcutScript('[', "x"), 0);
  EXPECT_EQ(GetShortcutScript('@'), std::nullopt);
  // A letter without a script gives an empty string, while a character that can have none gives
  // nullopt.
  EXPECT_EQ(GetShortcutScript('z'), "");
  // An overlong shortcut name is cut to 259 bytes, whereas the close script of 260 bytes below is
  // not stored at all.
  SetShortcutScript('a', std::string(300, 'n'));
  EXPECT_EQ(GetShortcutScript('a')->size(), 259u);

  SetMenuScript("m.txt");
  SetMenuScript("");
  EXPECT_EQ(GetSettings().menuScript, "");
  SetCloseScript(std::string(260, 'c'));
  EXPECT_EQ(GetSettings().closeScript, "");
  SetCloseScript("c.txt");
  EXPECT_EQ(GetSettings().closeScript, "c.txt");

  // Makes Aoi and Ren known names. The enabled list decides for them, and enable-another decides
  // for names outside all_name.
  ReadVoiceSection(std::string("[") + kSectionVoice + "]\r\nall_name=Aoi,Ren\r\n");
  SetVoiceEnableList("Ren");
  EXPECT_EQ(IsVoiceEnabled("Aoi"), 0);
  EXPECT_EQ(IsVoiceEnabled("Ren"), 1);
  EXPECT_EQ(IsVoiceEnabled("Mob"), 1) << "characters not listed follow enable-another";
  SetVoiceEnableAnother(0);
  EXPECT_EQ(IsVoiceEnabled("Mob"), 0);
}

}  // namespace
}  // namespace orv
