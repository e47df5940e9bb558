// Text layout: a text turned into a TextObject whose glyphs are placed in the
// node's image, and the measuring walks that size the image beforehand. All of
// them run under lock slot 6 (text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv {

struct ImageObject;
struct ScriptFileSlot;
struct TextObject;

// CreateText's layout of a string into the node image (which must exist, sized
// by MeasureText or the command). autoHeight: the image was sized by
// measuring, so no line is cut at the bottom. Null when there is no image, the
// font cannot be had or a glyph image cannot be made.
TextObject* LayoutText(ImageObject* nodeImage, std::string_view text, int32_t marginLine, int32_t marginRow,
                       bool autoHeight);

// LoadText's layout of the range [start, end) of a script file's text into a
// layout box of width x height. continueX and continueY receive the pen
// position (y above the page top) when the range ends after a "<?" marker,
// else 0. Null on a failure, an unmatched "{" included.
TextObject* LayoutTextFile(ImageObject* nodeImage, const ScriptFileSlot* file, std::string_view fileText,
                           size_t start, size_t end, int32_t* continueX, int32_t* continueY, int32_t marginLine,
                           int32_t marginRow, int32_t width, int32_t height);

// The extent of CreateText's string: 1 with width and height, 0 for an empty
// text, one of 2,048 bytes or more, or no font. A limit of 0 is no limit.
int MeasureText(std::string_view text, int32_t* width, int32_t* height, int32_t maxWidth, int32_t maxHeight);

// The extent of a range of a script file's text, each output the larger of
// its input and the new extent; 0 when the range is empty or no font.
int MeasureTextFile(std::string_view fileText, size_t start, size_t end, int32_t* width, int32_t* height,
                    int32_t marginLine, int32_t marginRow, int32_t maxWidth, int32_t maxHeight);

// The top of a page: room for ruby above the first line.
int32_t PageTop(int32_t fontHeight);

}  // namespace orv
