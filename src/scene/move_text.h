// The texts a move is given: coordinate values ("12", "@-5", "#x", "@$dx")
// and the point list of a Bezier path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A coordinate value: a number, a "#" or "$" variable (its number, or the
// number its text begins with), or "@" followed by either, which adds
// current. relative tells which form it was. False when a variable is
// missing; an empty text is the absolute value 0.
bool ReadMoveValue(std::string_view text, int32_t current, int32_t& value, bool* relative = nullptr);

struct PathPoint {
  int32_t x, y;
};

// The most segments a Bezier path may have.
inline constexpr int kMaxBezierSegments = 255;

// A Bezier point list: "(x,y)" followed by segments "{x,y}{x,y}(x,y)", each
// starting at the previous end point. Values are read with ReadMoveValue, x
// relative to baseX and y to baseY. Fills points (start, then two control
// points and an end point per segment) and pathText (the same list with every
// value written as a plain number). False for unbalanced brackets, no end
// point, more than 255 segments, a malformed list or a missing variable.
bool ParseBezierPoints(std::string_view text, int32_t baseX, int32_t baseY, std::vector<PathPoint>& points,
                       std::string& pathText);

}  // namespace orv
