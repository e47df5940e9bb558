// The window's doors into the string table, the settings and the message box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

enum : int {
  kStringGameTitle = 103,
  kStringWindowClass = 109,
  kStringMovieQuitQuestion = 111,
  kStringMovieStopQuestion = 112,
};

constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbTopmost = 0x40000;
constexpr int kIdYes = 6;

std::string LoadEngineString(int id);
// "ウィンドウ" "title" of system/System.ini, else the game title (CP932).
std::string ReadWindowTitle();
// Shows a message box (CP932 texts) and returns the button pressed.
int ShowWindowMessageBox(const std::string& text, const std::string& caption, uint32_t style);

// TEMPORARY until the platform message box lands: tests answer boxes here.
void SetMessageBoxAnswererForTesting(std::function<int(const std::string&, const std::string&, uint32_t)> answerer);

}  // namespace orv
