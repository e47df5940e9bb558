/*
 * Joins settings text by plain concatenation: names and values go in byte for byte, without
 * escaping.
 */
#include "support/game_ini.h"

#include "core/settings.h"

namespace orv::test {

std::string IniSection(const char* name) { return std::string("[") + name + "]\r\n"; }

std::string MinimalSystemIni(const std::string& start, const std::string& title, const std::string& more) {
  // Keys at the start of more, before any section header, fall under the window section, since its
  // title line comes last.
  return IniSection(kSectionScript) + "start=" + start + "\r\n" + IniSection(kSectionWindow) + "title=" + title +
         "\r\n" + more;
}

}  // namespace orv::test
