/*
 * Holds the process-wide settings block and fills it from the ini text at a game start.
 * ReadSystemIni parses the file once and passes it through the section readers in a fixed order,
 * because the save folder is built from the product names and the sound and voice readers consult
 * the variable store. Where a system variable already exists, its value wins over the ini file, so
 * choices made in play outlast the defaults.
 */
#include "core/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/ini_reader.h"
#include "core/save_directories.h"
#include "core/utilities.h"
#include "platform/cp932.h"
#include "core/variable_store.h"

namespace orv {
namespace {

// Not recursive: code that holds it must not call a getter or setter of this file, which would
// lock it again. The section readers therefore collect their values first and lock last.
std::mutex settingsMutex;
SettingsBlock settings;
// Kept outside the block, so it is read without the mutex and ClearSettings leaves it alone.
std::atomic<int> savingEnabled{1};

SettingsBlock FreshBlock() {
  SettingsBlock b;
  // The face is the one font field without a default in its struct.
  b.font.face = kDefaultFontFace;
  return b;
}

// The number of a system variable; a missing one is created with the
// fallback (signalling the variables-changed event) and the fallback is used.
int32_t SystemNumberOr(std::string_view name, int32_t fallback) {
  if (std::optional<ScriptVariable> v = FindVariable(name)) return DoubleToInt32(v->value);
  // When the store refuses the value no event is raised, but the caller still gets the fallback.
  if (SetVariableNumber(name, fallback)) SignalVariablesChanged();
  return fallback;
}

// Stores a number in a system variable (created when missing) and signals.
void PublishSystemNumber(std::string_view name, int32_t value) {
  if (SetVariableNumber(name, value)) SignalVariablesChanged();
}

// The text of a system variable; a missing one is created with the fallback.
std::string SystemTextOr(std::string_view name, const std::string& fallback) {
  // An existing variable with empty text is returned as it is; only a missing one brings in the
  // fallback.
  if (std::optional<ScriptVariable> v = FindVariable(name)) return v->text;
  if (SetVariableText(name, fallback)) SignalVariablesChanged();
  return fallback;
}

// Each product name must be exactly one component of the save path: a separator would add levels,
// and "." or ".." would point at another folder.
bool IsPlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && FindChar(name, '/') == std::string_view::npos &&
         FindChar(name, '\\') == std::string_view::npos;
}

std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as it would depend on the working directory.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  // The password database is asked only when HOME is unset or empty. A relative HOME is not
  // replaced from it and ends in the empty result below, which SaveFolderFor turns into "./save".
  if (!home || !*home) {
    passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return "";
  return std::string(home) + "/.local/share";
}

// The whole value must be the word, in either case: "true" passes, "true1" does not.
bool StartsWithTrueWord(const std::string& value) {
  return value.size() == 4 && EqualsNoCase(value, "TRUE");
}

// Clearing comes first, so a name that is too long leaves the slot empty and does not keep the old
// script.
void StoreScriptName(std::string& slot, std::string_view name) {
  slot.clear();
  if (!name.empty() && name.size() < kMaxPathBytes) slot = std::string(name);
}

// The pointer to member picks the field, so the eight script setters share one locked path.
int SetScript(std::string SettingsBlock::*member, std::string_view name) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  StoreScriptName(settings.*member, name);
  return 1;
}

}  // namespace

// The copy is made under the lock, so its fields belong together; later changes do not show in it.
SettingsBlock GetSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings;
}

void ClearSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings = FreshBlock();
}

int IsSavingEnabled() { return savingEnabled.load(); }
void SetSavingEnabled(int enabled) { savingEnabled.store(enabled ? 1 : 0); }

int SetBasePath(std::string_view path) {
  if (path.size() >= kMaxPathBytes) return 0;
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.basePath = std::string(path);
  return 1;
}

std::string GetBasePath() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings.basePath;
}

std::string GetSaveFolder() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings.saveFolder;
}

void SetSaveFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.saveFolder = std::string(folder);
}

int SetMenuScript(std::string_view name) { return SetScript(&SettingsBlock::menuScript, name); }
int SetSaveScript(std::string_view name) { return SetScript(&SettingsBlock::saveScript, name); }
int SetLoadScript(std::string_view name) { return SetScript(&SettingsBlock::loadScript, name); }
int SetConfigScript(std::string_view name) { return SetScript(&SettingsBlock::configScript, name); }
int SetBackScript(std::string_view name) { return SetScript(&SettingsBlock::backScript, name); }
int SetCloseScript(std::string_view name) { return SetScript(&SettingsBlock::closeScript, name); }
int SetResetScript(std::string_view name) { return SetScript(&SettingsBlock::resetScript, name); }
int SetStartScript(std::string_view name) { return SetScript(&SettingsBlock::startScript, name); }

int SetFontSettings(std::string_view face, int32_t size, int32_t colour, int32_t outlineColour, int32_t weight,
                    int32_t flags) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  // The cut respects character boundaries because CP932 characters may take two bytes, and half of
  // one would garble the end of the name.
  settings.font.face = std::string(CutOnCharBoundary(face, 255));
  settings.font.size = size;
  settings.font.textColour = colour;
  settings.font.outlineColour = outlineColour;
  settings.font.weight = weight;
  settings.font.outlineFlags = flags;
  return 1;
}

FontSettings GetFontSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings.font;
}

SoundSettings GetSoundSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings.sound;
}

int SetShortcutScript(int letter, std::string_view name) {
  // Lower case moves down to upper case: 'c' (99) becomes 67, index 2. The characters between the
  // two alphabets drop below 'A' and those after 'z' stay above 'Z', so the range test rejects
  // both: '[' (91) becomes 59.
  if (letter > 'Z') letter -= 32;
  if (letter < 'A' || letter > 'Z') return 0;
  std::lock_guard<std::mutex> lock(settingsMutex);
  // An overlong name is shortened here, whereas the system-script setters drop it.
  settings.shortcuts[static_cast<size_t>(letter - 'A')] = std::string(CutOnCharBoundary(name, kMaxPathBytes - 1));
  return 1;
}

// No value means the key is not a letter; an empty string means a letter without a script.
std::optional<std::string> GetShortcutScript(int letter) {
  if (letter >= 'a' && letter <= 'z') letter -= 32;
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings.shortcuts[static_cast<size_t>(letter - 'A')];
}

int IsVoiceEnabled(std::string_view characterName) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  // Both lists are searched as plain text, so a name also matches inside a longer one. A listed
  // character follows the enable list, and one without an entry follows the "another" flag. An
  // empty name is found in any text and gives 1.
  if (settings.voiceAllNames.find(characterName) != std::string::npos)
    return settings.voiceEnableList.find(characterName) != std::string::npos ? 1 : 0;
  return settings.voiceEnableAnother ? 1 : 0;
}

void SetVoiceEnableList(std::string_view list) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.voiceEnableList = std::string(CutOnCharBoundary(list, kSettingsListMax));
}

void SetBacklogVoiceIgnoreList(std::string_view list) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.backlogVoiceIgnoreList = std::string(CutOnCharBoundary(list, kSettingsListMax));
}

void SetSoundSettings(const SoundSettings& sound) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.sound = sound;
}

void SetVoiceEnableAnother(int32_t enabled) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.voiceEnableAnother = enabled;
}

std::string SaveFolderFor(std::string_view bland, std::string_view name, std::string_view version) {
  if (!IsPlainFolderName(bland) || !IsPlainFolderName(name) || !IsPlainFolderName(version)) return "./save";
  std::string home = DataHome();
  if (home.empty()) return "./save";
  // The home path comes from the system as UTF-8 and the names are CP932, so the home part is
  // converted to give the path a single encoding.
  return Utf8ToCp932(home) + "/" + std::string(bland) + "/" + std::string(name) + "/" + std::string(version);
}

void ReadProductSection(const IniText& text) {
  std::string bland, name, version;
  // The read limit is larger than the accepted length, so an overlong value is seen as such and
  // ignored, not stored cut short. A rejected or missing key keeps the name already in the block.
  bool hasBland = ReadIniString(text, kSectionProduct, "bland", 1024, bland) && bland.size() < 256;
  bool hasName = ReadIniString(text, kSectionProduct, "name", 1024, name) && name.size() < 512;
  bool hasVersion = ReadIniString(text, kSectionProduct, "version", 1024, version) && version.size() < 256;
  std::lock_guard<std::mutex> lock(settingsMutex);
  if (hasBland) settings.bland = bland;
  if (hasName) settings.name = name;
  if (hasVersion) settings.version = version;
}

void ReadSaveSection(const IniText& text) {
  std::string enable;
  // Without the key the flag keeps its current state; with it, anything but the true word turns
  // saving off.
  if (ReadIniString(text, kSectionSave, "enable", 16, enable)) SetSavingEnabled(StartsWithTrueWord(enable) ? 1 : 0);
  SettingsBlock current = GetSettings();
  std::string folder = SaveFolderFor(current.bland, current.name, current.version);
  SetSaveFolder(folder);
  // EnsureSaveDirectories works on the stored folder, so it must be set before the call. If the
  // home location cannot be created, "./save" takes over.
  if (!EnsureSaveDirectories(0) && folder != "./save") SetSaveFolder("./save");
  // Published after the fallback is decided, so scripts see the folder really in use.
  if (SetVariableText("#SYSTEM_save_path", GetSaveFolder())) SignalVariablesChanged();
  // Creates the folders of "./save" when the fallback was taken; otherwise they exist already.
  EnsureSaveDirectories(0);
}

int ReadScriptSection(const IniText& text) {
  struct Key {
    const char* key;
    std::string SettingsBlock::*member;
  } keys[] = {
      {"menu", &SettingsBlock::menuScript},     {"save", &SettingsBlock::saveScript},
      {"load", &SettingsBlock::loadScript},     {"config", &SettingsBlock::configScript},
      {"back", &SettingsBlock::backScript},     {"close", &SettingsBlock::closeScript},
      {"reset", &SettingsBlock::resetScript},
  };
  for (const Key& k : keys) {
    std::string value;
    if (!ReadIniString(text, kSectionScript, k.key, kMaxPathBytes, value)) continue;
    FileStream probe;
    // A script that cannot be opened is stored as an empty name, while a missing key leaves the
    // member untouched. The start script below is not probed.
    bool exists = OpenFileStream(probe, value) && probe.Open();
    SetScript(k.member, exists ? std::string_view(value) : std::string_view());
  }
  // A start script already in the block wins over the ini key; it can be there when ReadSystemIni
  // did not clear the settings.
  if (!GetSettings().startScript.empty()) return 1;
  std::string start;
  if (!ReadIniString(text, kSectionScript, "start", kMaxPathBytes, start)) return 0;
  SetStartScript(start);
  return 1;
}

void ReadFontSection(const IniText& text) {
  // The locals start with the defaults, so a missing key needs no branch of its own.
  std::string face = kDefaultFontFace, inlineColour = "0xFFFFFF", outlineColour = "0";
  int32_t size = 16, weight = 400;
  ReadIniString(text, kSectionFont, "face", 256, face);
  ReadIniInt(text, kSectionFont, "size", size);
  ReadIniInt(text, kSectionFont, "weight", weight);
  ReadIniString(text, kSectionFont, "inline", 64, inlineColour);
  ReadIniString(text, kSectionFont, "outline", 64, outlineColour);
  int32_t textColour = 0, outline = 0;
  ParseColorLiteral(inlineColour, &textColour, nullptr);
  ParseColorLiteral(outlineColour, &outline, nullptr);
  SetFontSettings(face, size, textColour, outline, weight, 0);
}

void ReadSoundSection(const IniText& text) {
  // Filled without the lock, since the calls below go through the variable store and may signal;
  // the finished struct is stored in one step.
  SoundSettings sound;
  sound.bgmOn = SystemNumberOr("#SYSTEM_sound_bgm", 1);
  sound.seOn = SystemNumberOr("#SYSTEM_sound_se", 1);
  sound.voiceOn = SystemNumberOr("#SYSTEM_sound_voice", 1);
  struct Kind {
    const char* key;
    const char* defaultVariable;
    const char* variable;
    int32_t SoundSettings::*volume;
  } kinds[] = {
      {"bgm_volume", "#SYSTEM_sound_volume_bgm_default", "#SYSTEM_sound_volume_bgm", &SoundSettings::bgmVolume},
      {"se_volume", "#SYSTEM_sound_volume_se_default", "#SYSTEM_sound_volume_se", &SoundSettings::seVolume},
      {"voice_volume", "#SYSTEM_sound_volume_voice_default", "#SYSTEM_sound_volume_voice",
       &SoundSettings::voiceVolume},
  };
  for (const Kind& k : kinds) {
    int32_t volume = 1000;
    ReadIniInt(text, kSectionSound, k.key, volume);
    // The default variable is rewritten from the ini file on each read, but the live one is only
    // created when missing. With 800 in the file and 300 in the live variable, the default becomes
    // 800 and the channel gets 300.
    PublishSystemNumber(k.defaultVariable, volume);
    sound.*k.volume = SystemNumberOr(k.variable, volume);
  }
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.sound = sound;
}

void ReadVoiceSection(const IniText& text) {
  std::string allNames;
  ReadIniString(text, kSectionVoice, "all_name", 512, allNames);
  // The enable list starts as the full name list, so with no variable yet, every listed character
  // is heard.
  std::string enableList = SystemTextOr("#SYSTEM_voice_enable_list", allNames);
  int32_t another = SystemNumberOr("#SYSTEM_voice_enable_another", 1);
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings.voiceAllNames = allNames;
  settings.voiceEnableList = enableList;
  settings.voiceEnableAnother = another;
}

int ReadSystemIni() {
  std::string file;
  ReadWholeFile(kSystemIniPath, file);  // a missing file leaves every key at its default
  const IniText text(file);             // prepared once for all the keys below
  // When the previous state was running, the block survives, and with it the start script and the
  // shortcuts. The base path is reset either way.
  if (Engine().previousState.load() != kStateRunning) ClearSettings();
  SetBasePath("");
  ReadProductSection(text);
  ReadSaveSection(text);
  // On failure the product and save settings are already applied, while scripts, font, sound and
  // voice stay as they were.
  if (!InitVariableStore()) return 0;
  ReadScriptSection(text);
  ReadFontSection(text);
  ReadSoundSection(text);
  ReadVoiceSection(text);
  return 1;
}

}  // namespace orv
