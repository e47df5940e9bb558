/*
 * Forwards the window's requests to the string table, the INI reader and the message box, adding a
 * fallback title and the owner window.
 */
#include "core/window_bridge.h"

#include "core/file_stream.h"
#include "core/ini_reader.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
#include "platform/string_table.h"

namespace orv {

std::string LoadEngineString(int id) { return std::string(LoadResourceString(id)); }

std::string ReadWindowTitle() {
  std::string text;
  std::string title;
  // The key is looked up only after the file was read; failing either step falls through to the
  // string table.
  if (ReadWholeFile("./system/System.ini", text) && ReadIniString(text, kSectionWindow, "title", 256, title))
    return title;
  return LoadEngineString(StrGameTitle);
}

int ShowWindowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  // ShowMessageBox takes the caption before the text, the reverse of this function.
  return ShowMessageBox(SdlGameWindow(), caption, text, style);
}

}  // namespace orv
