// The colour grammar of scripts and settings: "#RGB", "#RGBA", "#RRGGBB",
// "#RRGGBBAA", "RGB(rr,gg,bb)", "RGBA(rr,gg,bb,aa)", colour names and bare
// hexadecimal text. Colours are 0xRRGGBB; alpha is separate (0..255).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// 1 when text is not empty, else 0. colour and alpha (either may be null) are
// set to 0 first.
int ParseColorLiteral(std::string_view text, int32_t* colour, int32_t* alpha);
// The value of a colour name (any case, matched by its leading letters) or of
// hexadecimal text in which every other character is ignored; 0 for empty text.
int32_t ParseColorValue(std::string_view text);

}  // namespace orv
