// String helpers over CP932 engine text, clamped number conversions, the seeded
// random number and the string-table message box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SDL_Window;

namespace orv {

// 1 when both texts are non-empty and byte for byte equal (two empty texts are not).
int StringEquals(std::string_view a, std::string_view b);
// 1 when text is non-empty and only has the characters 0-9, '+' and '-'.
int IsIntegerText(std::string_view text);
// Change ASCII letters in place, leaving double-byte characters alone; 0 for
// empty text, else 1.
int ToUpperAscii(std::string& text);
int ToLowerAscii(std::string& text);
// The sum of the bytes (as unsigned) of text; the name hash of variables.
uint32_t ByteSum(std::string_view text);
// The part of path after its last '/' or '\' (the whole path when it has none)
// into output: 1 when it fits in size bytes with its terminating zero; 0 when
// the path is empty or ends in a separator, or the name is too long.
int FileNamePart(std::string_view path, size_t size, std::string* output);

// Decimal text to int32 as the C library reads it (leading blanks, a sign,
// digits up to the first other character), clamped to the int32 range.
int32_t TextToInt32(std::string_view text);
// Truncates toward zero, clamped to the int32 range; NaN gives 0.
int32_t DoubleToInt32(double value);

// Reseeds the engine's generator with x + the calendar time in seconds and
// returns its next value (0..32767).
uint32_t RandomSeeded(uint32_t x);

// A message box with string textId as its text and the game title (string 103)
// as its caption. Returns the button's result code.
int ShowResourceMessage(SDL_Window* owner, int textId, uint32_t style);

}  // namespace orv
