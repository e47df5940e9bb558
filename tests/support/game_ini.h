// System.ini texts for the games the end-to-end tests write.
#pragma once

#include <string>

namespace orv::test {

// The least settings file that starts a game: the start script under
// "[スクリプト]" and a window title under "[ウィンドウ]". `more` follows as written
// (further keys or sections, CRLF line ends).
std::string MinimalSystemIni(const std::string& start = "main.txt", const std::string& title = "e2e",
                             const std::string& more = "");

// "[name]\r\n" for a section name in Shift-JIS.
std::string IniSection(const char* name);

}  // namespace orv::test
