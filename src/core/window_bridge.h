// The window's doors into the string table, the settings and the message box.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

std::string LoadEngineString(int id);
// "ウィンドウ" "title" of system/System.ini, else the game title (CP932).
std::string ReadWindowTitle();
// Shows a message box owned by the game window (CP932 texts) and returns the
// button pressed.
int ShowWindowMessageBox(const std::string& text, const std::string& caption, uint32_t style);

}  // namespace orv
