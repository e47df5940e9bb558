// The two scanners every reader of script text shares: comment and line-end
// skipping, and brace matching.
#include "platform/cp932.h"
#include "script/preprocess.h"

namespace orv {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Moves p to the next line end (or the end of the text), stepping characters.
size_t ToLineEnd(std::string_view t, size_t p) {
  while (p < t.size() && !IsLineEnd(t[p])) p = NextCharPos(t, p);
  return p;
}

}  // namespace

bool SkipCommentsAndLineEnds(std::string_view t, size_t& cursor) {
  size_t p = cursor;
  const size_t n = t.size();
  if (p >= n) return false;
  const char c = t[p];
  if (c == '/' && p + 1 < n && t[p + 1] == '/') {
    p = ToLineEnd(t, p + 2);
    if (p < n && t[p] == '\r') ++p;
    if (p < n && t[p] == '\n') ++p;
  } else if (c == '/' && p + 1 < n && t[p + 1] == '*') {
    int depth = 1;
    p += 2;
    while (p < n && depth > 0) {
      if (t[p] == '/' && p + 1 < n && t[p + 1] == '*') {
        ++depth;
        p += 2;
      } else if (t[p] == '*' && p + 1 < n && t[p + 1] == '/') {
        --depth;
        p += 2;
      } else {
        p = NextCharPos(t, p);
      }
    }
    if (p < n && t[p] == '\r') ++p;
    if (p < n && t[p] == '\n') ++p;
  } else if (IsLineEnd(c)) {
    ++p;
    if (p < n && t[p] == '\n') ++p;
    // A line whose first byte is "." is a comment up to its own line end.
    if (p < n && t[p] == '.') p = ToLineEnd(t, p);
  } else {
    return false;
  }
  cursor = p;
  return true;
}

size_t FindBlockEnd(std::string_view t, size_t pos) {
  int depth = 0;
  bool quoted = false;
  bool afterBackslash = false;
  size_t p = pos;
  while (p < t.size()) {
    const char c = t[p];
    if (c == '"' && !afterBackslash) {
      quoted = !quoted;
      ++p;
      continue;
    }
    if (quoted) {
      afterBackslash = (c == '\\');
      p = NextCharPos(t, p);
      continue;
    }
    afterBackslash = false;
    if (SkipCommentsAndLineEnds(t, p)) continue;
    if (c == '\\') {
      afterBackslash = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0) return kNoPos;
      if (--depth == 0) return p;
    }
    p = NextCharPos(t, p);
  }
  return kNoPos;
}

}  // namespace orv
