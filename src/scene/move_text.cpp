/*
 * Turns the coordinate texts of moves into numbers. ReadMoveValue reads a single value.
 * ParseBezierPoints first counts the brackets of a whole path, then walks it with a PointReader,
 * which reads both coordinates of a pair through ReadMoveValue, and finally writes the points back
 * as plain text.
 */
#include "scene/move_text.h"

#include <cstdint>

#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "scene/action_common.h"
#include "scene/scene_env.h"

namespace orv {

bool ReadMoveValue(std::string_view text, int32_t current, int32_t& value, bool* relative) {
  text = TrimBlanks(text);
  const bool isRelative = !text.empty() && text[0] == '@';
  int32_t result = 0;
  // Only a variable without "@" is read here; the "@" forms go to ParseActionValue together with
  // current. With current 100, "@-5" gives 95 and "-5" gives -5.
  if (!isRelative && !text.empty() && (text[0] == '#' || text[0] == '$')) {
    std::string variable;
    if (!SceneVariableText(text, variable)) return false;
    result = TextToInt32(variable);
  } else if (!ParseActionValue(text, current, &result)) {
    return false;
  }
  // Both results are written only on success, so a failed read leaves the caller's values as they
  // were.
  value = result;
  if (relative) *relative = isRelative;
  return true;
}

namespace {

// A cursor over the list: pos is a byte offset that moves forward as text is read, and a failed
// Pair does not put it back.
struct PointReader {
  std::string_view text;
  size_t pos = 0;

  void Skip() { pos = SkipBlanks(text, pos); }

  // The value text up to the next ',' or closing bracket, whole characters.
  std::string_view ValueText() {
    size_t start = pos;
    // Stepping by whole characters matters because the second byte of a CP932 character can equal
    // '{' or '}'. An opening bracket also ends the value, so a nested one makes Pair fail.
    while (pos < text.size() && text[pos] != ',' && text[pos] != ')' && text[pos] != '}' && text[pos] != '(' &&
           text[pos] != '{')
      pos = NextCharPos(text, pos);
    return text.substr(start, pos - start);
  }

  // One bracketed pair opened by open and closed by close.
  bool Pair(char open, char close, int32_t baseX, int32_t baseY, PathPoint& point) {
    Skip();
    if (pos >= text.size() || text[pos] != open) return false;
    ++pos;
    if (!ReadMoveValue(ValueText(), baseX, point.x)) return false;
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    if (!ReadMoveValue(ValueText(), baseY, point.y)) return false;
    if (pos >= text.size() || text[pos] != close) return false;
    ++pos;
    return true;
  }
};

void AppendPair(std::string& out, char open, char close, const PathPoint& p) {
  out += open;
  out += std::to_string(p.x);
  out += ',';
  out += std::to_string(p.y);
  out += close;
}

}  // namespace

bool ParseBezierPoints(std::string_view text, int32_t baseX, int32_t baseY, std::vector<PathPoint>& points,
                       std::string& pathText) {
  points.clear();
  pathText.clear();
  int opens = 0, closes = 0, ends = 0;
  for (size_t pos = 0; pos < text.size(); pos = NextCharPos(text, pos)) {
    char c = text[pos];
    opens += c == '(' || c == '{';
    closes += c == ')' || c == '}';
    ends += c == ')';
  }
  // Each ')' closes a point on the curve, the start included: "(0,0){1,1}{2,2}(3,3)" has two of
  // them and so one segment.
  if (ends == 0 || opens != closes || ends - 1 > kMaxBezierSegments) return false;
  const int segments = ends - 1;

  PointReader reader{text};
  PathPoint point{};
  if (!reader.Pair('(', ')', baseX, baseY, point)) return false;
  points.push_back(point);
  for (int s = 0; s < segments; ++s) {
    for (int c = 0; c < 2; ++c) {
      if (!reader.Pair('{', '}', baseX, baseY, point)) return false;
      points.push_back(point);
    }
    if (!reader.Pair('(', ')', baseX, baseY, point)) return false;
    points.push_back(point);
  }
  reader.Skip();
  // Text left over after the last pair makes the whole list invalid.
  if (reader.pos != text.size()) return false;

  for (size_t i = 0; i < points.size(); ++i) {
    // Indexes 0, 3, 6 and so on lie on the curve; the two between them are control points. With
    // base 10,20 the text "(@0,@0){@5,@0}" begins the output "(10,20){15,20}".
    bool control = i % 3 != 0;
    AppendPair(pathText, control ? '{' : '(', control ? '}' : ')', points[i]);
  }
  return true;
}

}  // namespace orv
