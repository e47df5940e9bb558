// The weight and outline words of LoadFont and SetFont.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Upper-cased, tried in order as prefixes: DONTCARE 0, THIN 100, EXTRALIGHT
// 200, LIGHT 300, NORMAL 400, MEDIUM 500, SEMIBOLD 600, BOLD 700, EXTRABOLD
// 800, HEAVY 900; else the integer value, or 400 for other text or nothing.
int32_t FontWeightFromWord(std::string_view word);

// Upper-cased, whole words: LEFT 0x1, RIGHT 0x10, DOWN 0x100, UP 0x1000,
// LEFTDOWN 0x101, LEFTUP 0x1001, RIGHTDOWN 0x110, RIGHTUP 0x1010, AROUND
// 0x1111; anything else 0 (no outline).
int32_t OutlineFlagsFromWord(std::string_view word);

}  // namespace orv
