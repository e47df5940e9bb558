// The scanners every reader of script text shares: comment and line-end
// skipping, brace matching and jumping over text blocks.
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

// After a comment: past one carriage return and one line feed when they
// follow; a "." line right after that line end is a comment too, skipped up
// to (not past) its own line end.
size_t PastCommentLineEnd(std::string_view t, size_t p) {
  const size_t before = p;
  if (p < t.size() && t[p] == '\r') ++p;
  if (p < t.size() && t[p] == '\n') ++p;
  if (p != before && p < t.size() && t[p] == '.') p = ToLineEnd(t, p);
  return p;
}

// A text block inside a bare brace block inside a text block... is followed
// this deep; deeper ones are scanned as plain text, so that a hostile file
// cannot exhaust the stack.
constexpr int kMaxTextBlockDepth = 32;

size_t FindBlockEndAt(std::string_view t, size_t pos, int depth);

size_t SkipTextBlockAt(std::string_view t, size_t pos, int depth) {
  if (depth > kMaxTextBlockDepth || pos >= t.size() || !StartsWithNoCase(t.substr(pos), "<PRE")) return kNoPos;
  size_t p = pos + 4;
  while (p < t.size() && t[p] != '>') p = NextCharPos(t, p);
  if (p >= t.size()) return kNoPos;
  ++p;
  bool inEntry = false;
  bool nested = false;
  while (p < t.size()) {
    const bool closing = StartsWithNoCase(t.substr(p), "</PRE>");
    if (closing && !nested) return p + 6;
    if (!inEntry) {
      // Between the tag and the first entry only comments are skipped.
      if (t[p] == '[') {
        inEntry = true;
        ++p;
      } else if (!SkipCommentsAndLineEnds(t, p)) {
        p = NextCharPos(t, p);
      }
      continue;
    }
    if (closing) {
      nested = false;
      p += 6;
    } else if (StartsWithNoCase(t.substr(p), "<PRE")) {
      // One nested pair of tags is part of the entry's text.
      nested = !nested;
      p += 4;
    } else if (t[p] == '{') {
      // A brace group in an entry is a block of script.
      const size_t close = FindBlockEndAt(t, p, depth + 1);
      if (close == kNoPos) return kNoPos;
      p = close + 1;
    } else {
      p = NextCharPos(t, p);
    }
  }
  return kNoPos;
}

size_t FindBlockEndAt(std::string_view t, size_t pos, int depth) {
  int count = 0;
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
    if (c == '<') {
      // The prose of a text block is no code: its quotes and braces do not count.
      const size_t end = SkipTextBlockAt(t, p, depth);
      if (end != kNoPos) {
        p = end;
        continue;
      }
    }
    if (c == '\\') {
      afterBackslash = true;
    } else if (c == '{') {
      ++count;
    } else if (c == '}') {
      if (count == 0) return kNoPos;
      if (--count == 0) return p;
    }
    p = NextCharPos(t, p);
  }
  return kNoPos;
}

}  // namespace

bool SkipCommentsAndLineEnds(std::string_view t, size_t& cursor) {
  size_t p = cursor;
  const size_t n = t.size();
  if (p >= n) return false;
  const char c = t[p];
  if (c == '/' && p + 1 < n && t[p + 1] == '/') {
    p = PastCommentLineEnd(t, ToLineEnd(t, p + 2));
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
    p = PastCommentLineEnd(t, p);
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

bool AtCommentStart(std::string_view t, size_t pos) {
  return pos + 1 < t.size() && t[pos] == '/' && (t[pos + 1] == '/' || t[pos + 1] == '*');
}

size_t FindBlockEnd(std::string_view t, size_t pos) { return FindBlockEndAt(t, pos, 0); }

size_t SkipTextBlock(std::string_view t, size_t pos) { return SkipTextBlockAt(t, pos, 0); }

}  // namespace orv
