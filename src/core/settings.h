// The settings the engine core keeps from "system/System.ini" (product names,
// save folder, system-script names, shortcut scripts, default font, sound and
// voice settings, the base path) and the setters through which scripts change
// them later. ReadSystemIni is the game-start step that reads them.
//
// The block is process-wide behind one small mutex: getters return copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ini_reader.h"

namespace orv {

// The default text font of every layout; replaced by SetFont.
struct FontSettings {
  std::string face;                // CP932, shorter than 256 bytes
  int32_t size = 16;
  int32_t textColour = 0xFFFFFF;
  int32_t outlineColour = 0;
  int32_t outlineFlags = 0;
  int32_t weight = 400;
};

// Switches (1 on) and volumes (0..1000) handed to the sound channels.
struct SoundSettings {
  int32_t bgmOn = 1, seOn = 1, voiceOn = 1;
  int32_t bgmVolume = 1000, seVolume = 1000, voiceVolume = 1000;
};

struct SettingsBlock {
  std::string startScript;
  std::string basePath;     // prefix the script runtime puts before data names
  std::string saveFolder;   // CP932
  std::string menuScript, saveScript, loadScript, configScript, backScript, closeScript, resetScript;
  std::string bland, name, version;
  std::array<std::string, 26> shortcuts;  // scripts run by the letter keys A..Z
  FontSettings font;
  SoundSettings sound;
  std::string voiceAllNames;    // characters that have voices
  std::string voiceEnableList;  // characters whose voices play
  int32_t voiceEnableAnother = 1;
  std::string backlogVoiceIgnoreList;  // characters whose backlog voices are not offered
};

// Lists that scripts replace whole are kept to this many bytes (cut on a
// character boundary).
constexpr size_t kSettingsListMax = 511;

// "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E" is "ＭＳ Ｐゴシック".
constexpr char kDefaultFontFace[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

// Section names of System.ini (CP932).
constexpr char kSectionBacklog[] = "\x83\x6F\x83\x62\x83\x4E\x83\x8D\x83\x4F";  // バックログ
constexpr char kSectionProduct[] = "\x83\x76\x83\x8D\x83\x5F\x83\x4E\x83\x67";  // プロダクト
constexpr char kSectionSave[] = "\x83\x5A\x81\x5B\x83\x75";                      // セーブ
constexpr char kSectionScript[] = "\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67";   // スクリプト
constexpr char kSectionFont[] = "\x83\x74\x83\x48\x83\x93\x83\x67";             // フォント
constexpr char kSectionSound[] = "\x83\x54\x83\x45\x83\x93\x83\x68";            // サウンド
constexpr char kSectionVoice[] = "\x83\x7B\x83\x43\x83\x58";                    // ボイス
constexpr char kSectionMenu[] = "\x83\x81\x83\x6A\x83\x85\x81\x5B";             // メニュー
constexpr char kSectionIcon[] = "\x83\x41\x83\x43\x83\x52\x83\x93";             // アイコン
constexpr char kSectionText[] = "\x83\x65\x83\x4C\x83\x58\x83\x67";             // テキスト
constexpr char kSectionWindow[] = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45";   // ウィンドウ

constexpr char kSystemIniPath[] = "system/System.ini";

// A copy of the whole block.
SettingsBlock GetSettings();
// Empties the block (keeps nothing; font and sound back to their defaults).
void ClearSettings();

// Reads the settings file at a game start: product, save, script, font, sound
// and voice sections. 1, or 0 when the variable store cannot be initialised.
int ReadSystemIni();
void ReadProductSection(const IniText& text);
void ReadSaveSection(const IniText& text);
// 0 when the start key is missing (ignored by ReadSystemIni).
int ReadScriptSection(const IniText& text);
void ReadFontSection(const IniText& text);
void ReadSoundSection(const IniText& text);
void ReadVoiceSection(const IniText& text);

// The save folder for the product names: $XDG_DATA_HOME (else ~/.local/share)
// followed by bland, name and version, each a plain folder name. "./save" when
// a name is empty or not a plain name, or no home folder is known.
std::string SaveFolderFor(std::string_view bland, std::string_view name, std::string_view version);

// Saving enabled (1 at start; the "enable" key of the save section sets it).
int IsSavingEnabled();
void SetSavingEnabled(int enabled);

// The base path. 0 when path is 260 bytes or longer.
int SetBasePath(std::string_view path);
std::string GetBasePath();

std::string GetSaveFolder();
void SetSaveFolder(std::string_view folder);

// System-script setters: clear the name, then keep the given one when it is
// not empty and shorter than 260 bytes. Each returns 1.
int SetMenuScript(std::string_view name);
int SetSaveScript(std::string_view name);
int SetLoadScript(std::string_view name);
int SetConfigScript(std::string_view name);
int SetBackScript(std::string_view name);
int SetCloseScript(std::string_view name);
int SetResetScript(std::string_view name);
int SetStartScript(std::string_view name);

// Replaces the default font. Returns 1.
int SetFontSettings(std::string_view face, int32_t size, int32_t colour, int32_t outlineColour, int32_t weight,
                     int32_t flags);
FontSettings GetFontSettings();
SoundSettings GetSoundSettings();

// The script a letter key runs: 1, or 0 when letter is not a letter.
int SetShortcutScript(int letter, std::string_view name);
// The stored name (possibly empty) for A..Z in either case; none otherwise.
std::optional<std::string> GetShortcutScript(int letter);

// 1 when a voice of that character may play.
int IsVoiceEnabled(std::string_view characterName);
// Replace the voice enable list and flag (the voice system variables).
void SetVoiceEnableList(std::string_view list);
void SetVoiceEnableAnother(int32_t enabled);
// The backlog's voice ignore list, replaced whole.
void SetBacklogVoiceIgnoreList(std::string_view list);
// Replaces the class switches and volumes handed to the sound channels.
void SetSoundSettings(const SoundSettings& sound);

}  // namespace orv
