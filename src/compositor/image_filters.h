// The image filters of SetShade and SetTone: a box blur run a number of times
// and four colour filters (grey, sepia, blue tint, negative), changing an image
// in place. The first filter keeps an unfiltered backup in the image, so that
// either filter can be removed while the other stays; the last removal drops
// it. Also the luma tables the grey and sepia filters read, built at start-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct Image;

// Start-up step: builds the two sets of luma tables (77, 151 and 28 times i,
// shifted right by 8). 1.
int BuildLumaTables();

// A filter keyword as a number: the sum of its bytes, where every byte of 90
// or more counts 32 less. Lower-case letters thus count as upper-case, while
// 'Z' itself counts 58, not 90.
int32_t FilterKeywordCode(std::string_view keyword);

// Codes of the filter keywords.
inline constexpr int32_t kFilterCodeNull = 315;        // "NULL": removes the filter
inline constexpr int32_t kBlurCodeRemove = 592;        // removes the blur as well
inline constexpr int32_t kToneCodeGrey = 759;          // "Monochrome"
inline constexpr int32_t kToneCodeSepia = 370;         // "Sepia"
inline constexpr int32_t kToneCodeNegative = 598;      // "NegaPosi"
inline constexpr int32_t kToneCodeBlueTint = 765;      // "TaviroBlue"

// The number of blur passes of a code (764 one, 376 two, 449 four, 683 eight,
// 381 sixteen, 769 twenty-four, 464 thirty-two); 0 for any other code.
int BlurPassesOfCode(int32_t code);

// Whether SetShade (the blur and remove codes) and SetTone (the tone codes and
// NULL) know a keyword's code.
bool IsShadeKeywordCode(int32_t code);
bool IsToneKeywordCode(int32_t code);

// SetShade on an image: the remove codes (592, 315) put the backup back and
// re-apply the tone in force; they are refused without a backup. A blur code
// blurs the current pixels that many passes (a tone in force is blurred too).
// 1, or 0 for an unknown code, a refused removal or a backup that could not be
// made (the image is then unchanged). Images that do not own their pixels
// (preloaded pictures, views of pixels another owner shares) are refused.
int ApplyImageBlur(Image* image, int32_t code);

// SetTone on an image: 315 puts the backup back and re-applies the blur in
// force (refused without a backup); a tone code runs its filter over the
// current pixels (a second tone lands on top of the first). Results as above.
int ApplyImageColorFilter(int32_t code, Image* image);

// The colour filters over every pixel of every row (padding columns
// included), alpha kept. 0 only for an image without pixels.
int FilterGrey(Image* image);
int FilterSepia(Image* image);
int FilterBlueTint(Image* image);
int FilterNegative(Image* image);

// One pass of the blur over the inner pixels, in place: each byte becomes the
// ninth (rounded down) of its 3 x 3 neighbourhood, where the pixels above and
// to the left already hold their new values. Edges are not touched.
void BlurInnerPixels(Image* image);

}  // namespace orv
