/*
 * Keeps one process-wide copy of the text settings and the base reveal interval. LoadTextSettings
 * fills them from script variables and the ini file; the getters and the two list checks read them
 * afterwards. The settings sit behind a mutex because they hold strings, while the interval is an
 * atomic, so reading it takes no lock.
 */
#include "text/text_settings.h"

#include <atomic>
#include <mutex>

#include "core/file_stream.h"
#include "core/ini_reader.h"
#include "core/settings.h"
#include "platform/cp932.h"
#include "core/variable_store.h"
#include "core/text_helpers.h"

namespace orv {

namespace {

std::mutex settingsMutex;
TextSettings settings;
std::atomic<int32_t> baseInterval{30};

// Stepping whole characters keeps the second byte of a double-byte character from matching a
// single-byte code.
int InList(const std::string& list, uint32_t code) {
  for (size_t i = 0; i < list.size(); i = NextCharPos(list, i))
    if (CharCodeAt(list, i) == code) return 1;
  return 0;
}

}  // namespace

int LoadTextSettings() {
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (settings.loaded) return 1;
  }
  if (!FindVariableExact("#SYSTEM_text_auto")) SetVariableNumber("#SYSTEM_text_auto", 0);
  if (!FindVariableExact("#SYSTEM_text_speed")) SetVariableNumber("#SYSTEM_text_speed", 1000);
  const auto interval = FindVariableExact("$SYSTEM_text_interval");
  baseInterval.store(interval ? DoubleToInt32(interval->value) : 30);

  // The values are gathered in a local and published in one assignment under the lock, so readers
  // see no half-filled set. If the file cannot be read, the defaults of TextSettings stay, such as
  // a marginRow of 16, and loaded is still set.
  TextSettings read;
  std::string text;
  if (ReadWholeFile(kSystemIniPath, text)) {
    // A missing key reads as 0 or an empty list.
    read.marginLine = read.marginRow = 0;
    int32_t rubyRate = 0;
    const IniText ini(text);  // prepared once for the five keys
    ReadIniInt(ini, kSectionText, "margin_line", read.marginLine);
    ReadIniInt(ini, kSectionText, "margin_row", read.marginRow);
    ReadIniString(ini, kSectionText, "bad_start", 256, read.badStart);
    ReadIniString(ini, kSectionText, "bad_end", 256, read.badEnd);
    ReadIniInt(ini, kSectionText, "ruby_rate", rubyRate);
    // Dividing by 100.0 keeps the fraction: a rate of 45 gives 0.45, not 0.
    read.rubyRatio = static_cast<float>(rubyRate / 100.0);
  }
  read.loaded = 1;
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings = read;
  return 1;
}

TextSettings GetTextSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return settings;
}

void ResetTextSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  settings = TextSettings{};
  baseInterval.store(30);
}

int SetTextInterval(int32_t ms) {
  if (ms < 0) return 0;
  baseInterval.store(ms);
  SetVariableNumber("$SYSTEM_text_interval", ms);
  return 1;
}

int32_t TextBaseInterval() { return baseInterval.load(); }

int IsBadStartChar(uint32_t code) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return InList(settings.badStart, code);
}

int IsBadEndChar(uint32_t code) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return InList(settings.badEnd, code);
}

}  // namespace orv
