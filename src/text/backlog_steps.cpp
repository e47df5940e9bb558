#include "text/backlog_steps.h"

#include <new>
#include <string>

#include "core/file_stream.h"
#include "core/ini_reader.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "text/backlog_object.h"
#include "text/backlog_store.h"
#include "text/backlog_view.h"

namespace orv {

namespace {

// atoi of the value; a missing key or more than 32 gives 32. A row of 0 or
// fewer characters would never wrap and outgrow the page's rows: 32 as well.
int32_t WordInRow(const IniText& ini) {
  std::string value;
  if (!ReadIniString(ini, kSectionBacklog, "word_in_row", 260, value)) return kBacklogMaxWordInRow;
  const int32_t words = TextToInt32(value);
  return words > kBacklogMaxWordInRow || words <= 0 ? kBacklogMaxWordInRow : words;
}

}  // namespace

int InitBacklog() {
  std::string text;
  if (!ReadWholeFile(kSystemIniPath, text)) return 0;
  return InitBacklogFromSettings(text);
}

int InitBacklogFromSettings(std::string_view iniText) {
  FreeBacklog();
  BacklogObject& b = TheBacklog();
  // 4 MiB of zero cells whose pages are touched only as the history fills.
  ZeroedArray<uint16_t> cells;
  try {
    cells = ZeroedArray<uint16_t>(kBacklogCellCount);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const IniText ini(iniText);
  std::string script, icons;
  ReadIniString(ini, kSectionBacklog, "script", 260, script);
  ReadIniString(ini, kSectionBacklog, "icon_voice", 260, icons);
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    b.cells = std::move(cells);
    b.writePosition = 0;
    b.column = 0;
    b.rowCount = 0;
    b.voiceHeld = false;
    b.wordInRow = WordInRow(ini);
    b.script = script;
  }
  LoadBacklogVoiceIcons(icons);
  b.scrollOffset.store(0);
  b.shown.store(0);
  b.changed.store(0);
  b.valid.store(1);
  return 1;
}

int FreeBacklog() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.exchange(0)) return 1;
  ClearBacklogViewState();
  FreeBacklogView();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.cells = {};
  b.writePosition = 0;
  return 1;
}

}  // namespace orv
