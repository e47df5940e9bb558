/*
 * Turns text with escapes and tags into a stream of items, one per call to Next, until End.
 * Characters come from the object's source at its cursor, or from value_ while an inserted VALUE
 * text lasts; after that the walk resumes at the cursor. Tags yield no item: ParseTextTag changes
 * the text object or the switches directly, and the loop goes on. Pauses and tag marks land at
 * t_.index, so the caller must keep that index up to date between calls.
 */
#include "text/text_reader.h"

#include "platform/cp932.h"
#include "text/text_object.h"
#include "text/text_tags.h"

namespace orv {

namespace {

bool IsBangOrQuery(char c) { return c == '!' || c == '?'; }

}  // namespace

size_t FindClosingBrace(std::string_view text, size_t pos) {
  const TextHooks& hooks = GetTextHooks();
  return hooks.findBlockEnd ? hooks.findBlockEnd(text, pos) : std::string_view::npos;
}

bool TextReader::SkipComment(std::string_view src, size_t& pos) {
  const TextHooks& hooks = GetTextHooks();
  if (!hooks.atCommentStart || !hooks.skipCommentOrLineEnd || !hooks.atCommentStart(src, pos)) return false;
  // The scanner takes the line end after the comment with it: it breaks no line.
  hooks.skipCommentOrLineEnd(src, pos);
  return true;
}

TextItem TextReader::GlyphAt(std::string_view src, size_t& pos) {
  TextItem item;
  item.kind = TextItemKind::Glyph;
  item.position = pos;
  item.code = CharCodeAt(src, pos);
  // Vertical faces draw "!!", "!?", "?!" and "??" as one glyph.
  if (t_.vertical && IsBangOrQuery(src[pos]) && pos + 1 < src.size() && IsBangOrQuery(src[pos + 1])) {
    // Both bytes are packed into one code above 16 bits: "!?" (0x21, 0x3F) becomes 0x21003F.
    item.code = static_cast<uint32_t>(src[pos]) << 16 | static_cast<uint32_t>(src[pos + 1]);
    pos += 2;
    return item;
  }
  pos = NextCharPos(src, pos);
  return item;
}

TextItem TextReader::Next() {
  for (;;) {
    std::string_view src = inValue_ ? std::string_view(value_) : t_.source;
    size_t& pos = inValue_ ? valuePos_ : t_.cursor;
    if (pos >= src.size()) {
      if (inValue_) {
        inValue_ = false;
        value_.clear();
        continue;
      }
      return {};
    }
    const char c = src[pos];
    const bool escaped = escapedPrev_;
    escapedPrev_ = false;
    // "\" draws the next character as it is; a "\" right after a character
    // drawn that way is itself drawn.
    if (c == '\\' && !escaped && pos + 1 < src.size()) {
      ++pos;
      escapedPrev_ = true;
      return GlyphAt(src, pos);
    }
    if (c == '&' && pos + 1 < src.size() && (src[pos + 1] == '.' || src[pos + 1] == ',')) {
      ++pos;
      return GlyphAt(src, pos);
    }
    const bool pre = t_.preMode != 0;
    if (!pre && (c == '.' || c == ',')) {
      // Pauses add up: "..," before one glyph gives 100 + 100 + 500 = 700. Past the last slot the
      // mark is dropped, but the item is still returned.
      if (t_.index >= 0 && t_.index < kTextSlots) t_.pauseAt[t_.index] += c == '.' ? 100 : 500;
      ++pos;
      TextItem item;
      item.kind = TextItemKind::Pause;
      return item;
    }
    if (c == '<') {
      if (pre) {
        if (!StartsWithNoCase(src.substr(pos), "</PRE>")) return GlyphAt(src, pos);
      } else if (src.substr(pos, 4) == "<BR>" || src.substr(pos, 4) == "<br>") {
        pos += 4;
        TextItem item;
        item.kind = TextItemKind::Break;
        return item;
      } else if (file_ && !inValue_ && pos + 1 < src.size() && IsBangOrQuery(src[pos + 1])) {
        size_t after = pos + 2;
        if (after < src.size() && src[after] == '>') ++after;
        if (LineEndLength(src, after)) {
          TextItem item;
          item.kind = TextItemKind::Marker;
          item.code = static_cast<uint32_t>(src[pos + 1]);
          // The line end itself stays unread and comes as the next item.
          pos = after;
          return item;
        }
      }
      // Inside a value no buffer is passed, so a VALUE tag there inserts nothing and value_, which
      // src views, stays unchanged.
      ParseTextTag(t_, src, pos, inValue_ ? nullptr : &value_, &centre, &middle, live_);
      if (!inValue_ && !value_.empty()) {
        inValue_ = true;
        valuePos_ = 0;
      }
      continue;
    }
    if (file_ && !inValue_) {
      if (const size_t length = LineEndLength(src, pos)) {
        TextItem item;
        item.kind = TextItemKind::LineEnd;
        item.position = pos;
        item.length = length;
        pos += length;
        return item;
      }
      if (c == '{') {
        TextItem item;
        item.kind = TextItemKind::Script;
        // The body is not skipped; to read on after the block, the caller has to move the cursor.
        item.position = ++pos;
        return item;
      }
      // Literal mode draws comments, though line ends and "{" keep their meaning.
      if (!pre && SkipComment(src, pos)) continue;
    }
    return GlyphAt(src, pos);
  }
}

}  // namespace orv
