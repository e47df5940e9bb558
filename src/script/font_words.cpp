/*
 * Turns a script's font weight and outline words into numbers by a linear search of fixed tables,
 * with a default when nothing matches.
 */
#include "script/font_words.h"

#include <string>

#include "core/text_helpers.h"
#include "platform/cp932.h"

namespace orv {

int32_t FontWeightFromWord(std::string_view word) {
  static const std::pair<const char*, int32_t> words[] = {
      {"DONTCARE", 0},  {"THIN", 100},     {"EXTRALIGHT", 200}, {"LIGHT", 300},     {"NORMAL", 400},
      {"MEDIUM", 500},  {"SEMIBOLD", 600}, {"BOLD", 700},       {"EXTRABOLD", 800}, {"HEAVY", 900},
  };
  const std::string upper = AsciiUpper(word);
  // The word only has to begin with the name, so "BOLDER" gives 700.
  for (const auto& [name, weight] : words)
    if (std::string_view(upper).starts_with(name)) return weight;
  return IsIntegerText(word) ? TextToInt32(word) : 400;
}

int32_t OutlineFlagsFromWord(std::string_view word) {
  // Each side has its own hex digit, so a corner is the OR of two sides: 0x1 | 0x100 = 0x101.
  static const std::pair<const char*, int32_t> words[] = {
      {"LEFT", 0x1},       {"RIGHT", 0x10},    {"DOWN", 0x100},     {"UP", 0x1000},       {"LEFTDOWN", 0x101},
      {"LEFTUP", 0x1001}, {"RIGHTDOWN", 0x110}, {"RIGHTUP", 0x1010}, {"AROUND", 0x1111},
  };
  const std::string upper = AsciiUpper(word);
  // Needs the whole word: as a prefix, LEFT would also catch "LEFTDOWN".
  for (const auto& [name, flags] : words)
    if (upper == name) return flags;
  return 0;
}

}  // namespace orv
