/*
 * Reads one tag at the cursor and applies it to the text object. ParseTextTag finds the tag's name
 * and attributes, moves the cursor past the tag and then acts by kind, handing the longer cases to
 * routines of their own. Tags rebuild the font, flip a switch, fill the value buffer or set marks
 * at t.index, the slot the next glyph will take. The result is 0 for a tag that is rejected.
 * Attribute lookup steps whole characters because the text is CP932.
 */
#include "text/text_tags.h"

#include <algorithm>
#include <cstdio>

#include "compositor/image_object.h"
#include "core/color_text.h"
#include "core/text_helpers.h"
#include "core/variable_store.h"
#include "platform/cp932.h"
#include "text/glyph_image.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv {

namespace {

enum class Tag { Font, Interval, Italic, Underline, Span, Strike, Click, Center, Middle, Pre, Wait, Ruby, Value, Voice };

struct TagName {
  std::string_view name;
  Tag tag;
  bool letterOnly;  // the name must be followed directly by ">"
};

// Tried in this order at every character: the longer names first where one
// begins with another's letter, so "INTERVAL" is not "I" and "<SPAN=4>" is not
// strike-out.
constexpr TagName kTagNames[] = {
    {"FONT", Tag::Font, false},     {"INTERVAL", Tag::Interval, false}, {"I", Tag::Italic, true},
    {"U", Tag::Underline, true},    {"SPAN", Tag::Span, false},         {"S", Tag::Strike, true},
    {"K", Tag::Click, true},        {"CENTER", Tag::Center, false},     {"MIDDLE", Tag::Middle, false},
    {"PRE", Tag::Pre, false},       {"WAIT", Tag::Wait, false},         {"RUBY", Tag::Ruby, false},
    {"VALUE", Tag::Value, false},   {"VOICE", Tag::Voice, false},
};

bool IsBlankAt(std::string_view s, size_t i) {
  const char c = s[i];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || BlankLength(s, i) == 2;
}

bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// What ends an attribute's value. For NAME=red fox, CLASS=x, Blank gives "red" and CommaOrQuote
// gives "red fox"; TagEnd runs to the end of the attributes, dropping quotes and keeping commas.
enum class ValueEnd { Blank, CommaOrQuote, TagEnd };

// An attribute's value. absent: the attribute is not there; noEquals: it is,
// but no "=" follows it.
struct AttributeValue {
  bool found = false;
  bool noEquals = false;
  std::string value;
};

// Everything from `from` up to "=" is skipped, then blanks and one opening
// double quote; the value runs to its end mark.
AttributeValue ValueAfterEquals(std::string_view attrs, size_t from, ValueEnd end) {
  AttributeValue out;
  out.found = true;
  size_t p = FindChar(attrs, '=', from);
  if (p >= attrs.size()) {
    out.noEquals = true;
    return out;
  }
  ++p;
  while (p < attrs.size() && IsBlankAt(attrs, p)) p = NextCharPos(attrs, p);
  if (p < attrs.size() && attrs[p] == '"') ++p;
  for (size_t i = p; i < attrs.size(); i = NextCharPos(attrs, i)) {
    const char c = attrs[i];
    if (end == ValueEnd::TagEnd) {
      if (c == '"' || c == '\'') continue;
    } else if (c == '"' || c == ',' || (end == ValueEnd::Blank && IsBlankAt(attrs, i))) {
      break;
    }
    out.value.append(attrs.substr(i, CharLength(attrs, i)));
  }
  return out;
}

// Finds name as a whole word outside quoted values and reads its value.
AttributeValue FindAttribute(std::string_view attrs, std::string_view name, ValueEnd end) {
  // Quotes are tracked so that a name inside another value, as in SRC="NAME=x", is passed over;
  // the word checks on both sides keep SIZE from matching in MAXSIZE or SIZE2.
  bool quoted = false;
  for (size_t i = 0; i < attrs.size(); i = NextCharPos(attrs, i)) {
    if (attrs[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted || (i > 0 && IsWordByte(attrs[i - 1]))) continue;
    if (!StartsWithNoCase(attrs.substr(i), name)) continue;
    const size_t after = i + name.size();
    if (after < attrs.size() && IsWordByte(attrs[after])) continue;
    return ValueAfterEquals(attrs, after, end);
  }
  return {};
}

// The number of a tag written "NAME=n": false when not made of digits and signs.
bool DirectNumber(std::string_view attrs, int32_t* value) {
  AttributeValue a = ValueAfterEquals(attrs, 0, ValueEnd::Blank);
  if (a.noEquals || !IsIntegerText(a.value)) return false;
  *value = TextToInt32(a.value);
  return true;
}

// Rebuilds the font with its weight kept. Callers take face from their own copy of the key, so it
// does not point into the font being rebuilt.
int RecreateFont(FontObject& font, std::string_view face, int32_t height, int32_t italic, int32_t underline,
                 int32_t strikeOut) {
  const FontKey k = font.key;
  return CreateFontWithStyle(&font, face, height, k.weight, italic, underline, strikeOut);
}

// Attributes are applied in order, so a colour accepted first stays even when a later attribute is
// malformed and the tag returns 0. The font is rebuilt only when FACE or SIZE is present;
// whichever of the two is missing keeps its old value.
int FontTag(TextObject& t, std::string_view attrs) {
  FontObject& font = t.font;
  int32_t colour = 0;
  AttributeValue in = FindAttribute(attrs, "INCOLOR", ValueEnd::Blank);
  if (in.found) {
    if (in.noEquals || !ParseColorLiteral(in.value, &colour, nullptr)) return 0;
    font.textColour = static_cast<uint32_t>(colour) & 0xFFFFFF;
  }
  AttributeValue out = FindAttribute(attrs, "OUTCOLOR", ValueEnd::Blank);
  if (out.found) {
    if (out.noEquals || !ParseColorLiteral(out.value, &colour, nullptr)) return 0;
    font.outlineColour = static_cast<uint32_t>(colour) & 0xFFFFFF;
  }
  AttributeValue face = FindAttribute(attrs, "FACE", ValueEnd::CommaOrQuote);
  if (face.found && face.noEquals) return 0;
  AttributeValue size = FindAttribute(attrs, "SIZE", ValueEnd::Blank);
  if (size.found && (size.noEquals || !IsIntegerText(size.value))) return 0;
  if (!face.found && !size.found) return 1;
  const FontKey k = font.key;
  const std::string newFace = face.found ? face.value : k.face;
  const int32_t height = size.found ? TextToInt32(size.value) : k.height;
  return RecreateFont(font, newFace, height, k.italic, k.underline, k.strikeOut);
}

int StyleTag(TextObject& t, Tag tag, bool closing) {
  FontKey k = t.font.key;
  const int32_t on = closing ? 0 : 1;
  if (tag == Tag::Italic) k.italic = on;
  if (tag == Tag::Underline) k.underline = on;
  if (tag == Tag::Strike) k.strikeOut = on;
  return RecreateFont(t.font, k.face, k.height, k.italic, k.underline, k.strikeOut);
}

// Characters from base up to the next "</RUBY>" (any case), tags included; to
// the end of the text when none follows.
int32_t RubyBaseCount(std::string_view source, size_t base) {
  // For "A<K></RUBY>" this gives 4, since the three characters of the inner tag count too.
  int32_t count = 0;
  for (size_t i = base; i < source.size(); i = NextCharPos(source, i)) {
    if (source[i] == '<' && i + 7 <= source.size() && StartsWithNoCase(source.substr(i), "</RUBY>")) break;
    ++count;
  }
  return count;
}

// Switches the font to the ruby height, draws the ruby text into free ruby slots, then switches
// back. With a ratio of 0.5 and a text height of 24 the ruby glyphs are made at 12. Walks that are
// not live do the font switch and the base count but make no glyphs.
int RubyTag(TextObject& t, std::string_view attrs, std::string_view source, size_t afterTag, bool live) {
  FontObject& font = t.font;
  const int32_t savedHeight = font.key.height;
  int32_t textHeight = SelectedTextMetrics().height;
  if (textHeight <= 0) textHeight = savedHeight;
  const int32_t index = t.index;
  const FontKey k = font.key;
  int result = 1;
  if (RecreateFont(font, k.face, RubyHeightFor(textHeight), k.italic, k.underline, k.strikeOut) != 1) {
    result = 0;
  } else if (live && index < kTextSlots) {
    // The ruby text runs from the first "=" to the tag's end, quotes dropped.
    AttributeValue ruby = ValueAfterEquals(attrs, 0, ValueEnd::TagEnd);
    // The run starts at the first slot without an image; with all slots taken nothing is made and
    // rubyFirst stays as it was.
    int32_t slot = 0;
    while (slot < kTextSlots && t.rubyGlyphs[slot].image) ++slot;
    int32_t made = 0;
    const std::string& text = ruby.value;
    for (size_t i = 0; i < text.size() && slot + made < kTextSlots; i = NextCharPos(text, i)) {
      GlyphSlot& g = t.rubyGlyphs[slot + made];
      g = GlyphSlot{};
      g.code = CharCodeAt(text, i);
      g.image = CreateGlyphImage(&font, g.code);
      if (!g.image) {
        result = 0;
        break;
      }
      MeasureGlyph(&g);
      ++made;
    }
    // Glyphs made before a failure are kept and recorded, so they still belong to this index.
    if (made > 0) {
      t.rubyFirst[index] = slot;
      t.rubyCount[index] = made;
    }
  }
  // Runs after a failure too, so the text that follows is not left at the ruby height.
  if (RecreateFont(font, k.face, savedHeight, k.italic, k.underline, k.strikeOut) != 1) result = 0;
  if (index < kTextSlots) t.rubyBaseCount[index] = RubyBaseCount(source, afterTag);
  return result;
}

int ValueTag(std::string_view attrs, std::string* valueBuffer) {
  // The reader passes no buffer inside an inserted value; the tag then counts as handled and
  // inserts nothing.
  if (!valueBuffer) return 1;
  AttributeValue name = FindAttribute(attrs, "NAME", ValueEnd::Blank);
  if (!name.found || name.noEquals) return 0;
  std::optional<ScriptVariable> v = GetOrCreateVariable(name.value);
  if (!v) return 0;
  std::string text;
  if (v->type == kVarText) {
    text = v->text;
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%d", DoubleToInt32(v->value));
    text = number;
  }
  valueBuffer->assign(CutOnCharBoundary(text, kTextValueMax));
  return 1;
}

// Builds the cue first and attaches it only once it has a channel: with no SRC, no hook or no
// channel the cue is dropped and 0 returned.
int VoiceTag(TextObject& t, std::string_view attrs) {
  auto cue = std::make_unique<TextVoiceCue>();
  AttributeValue name = FindAttribute(attrs, "NAME", ValueEnd::CommaOrQuote);
  if (name.found && !name.noEquals) cue->name.assign(CutOnCharBoundary(name.value, kVoiceNameMax));
  AttributeValue cls = FindAttribute(attrs, "CLASS", ValueEnd::CommaOrQuote);
  if (cls.found && !cls.noEquals) cue->speakerClass.assign(CutOnCharBoundary(cls.value, kVoiceClassMax));
  AttributeValue mode = FindAttribute(attrs, "MODE", ValueEnd::CommaOrQuote);
  if (mode.found && !mode.noEquals && EqualsNoCase(mode.value, "OFF")) cue->mode = 0;
  AttributeValue src = FindAttribute(attrs, "SRC", ValueEnd::CommaOrQuote);
  if (src.found && !src.noEquals && GetTextHooks().makeVoiceChannel)
    cue->sound = GetTextHooks().makeVoiceChannel(src.value);
  if (!cue->sound) return 0;
  // A slot holds one cue. A second VOICE at index 5 moves on to 6, and t.index moves with it, so
  // code that saved the index before the tag must read it again.
  int32_t i = t.index;
  while (i < kTextSlots - 1 && t.voiceCue[i]) ++i;
  // At the last index no cue is kept; the channel goes with it.
  if (i >= kTextSlots - 1) return 0;
  t.index = i;
  t.voiceCue[i] = std::move(cue);
  t.hasVoice = 1;
  return 1;
}

}  // namespace

int32_t RubyHeightFor(int32_t fontHeight) {
  // A ratio of 0, also the default before the settings are read, gives a fixed height of 10.
  // Otherwise the product is cut to a whole number: 0.5 of 25 gives 12.
  const float ratio = GetTextSettings().rubyRatio;
  if (ratio == 0.0f) return 10;
  return static_cast<int32_t>(ratio * static_cast<float>(fontHeight));
}

size_t LineEndLength(std::string_view source, size_t pos) {
  if (pos >= source.size() || (source[pos] != '\r' && source[pos] != '\n')) return 0;
  return pos + 1 < source.size() && source[pos + 1] == '\n' ? 2 : 1;
}

int ParseTextTag(TextObject& t, std::string_view source, size_t& cursor, std::string* valueBuffer,
                 int32_t* centreOut, int32_t* middleOut, bool live) {
  size_t p = cursor + 1;
  const TagName* found = nullptr;
  size_t nameAt = 0;
  // The name may stand anywhere before the ">", which is how the "/" of a closing tag is passed
  // over.
  while (p < source.size() && source[p] != '>' && !found) {
    for (const TagName& n : kTagNames) {
      if (!StartsWithNoCase(source.substr(p), n.name)) continue;
      if (n.letterOnly && (p + 1 >= source.size() || source[p + 1] != '>')) continue;
      found = &n;
      nameAt = p;
      break;
    }
    if (!found) p = NextCharPos(source, p);
  }
  size_t tagEnd = FindChar(source, '>', p);
  if (tagEnd > source.size()) tagEnd = source.size();
  // The cursor moves before the tag is judged, so unknown and malformed tags are swallowed and the
  // caller cannot loop on one. Without a ">" the rest of the text goes with it.
  cursor = tagEnd < source.size() ? tagEnd + 1 : tagEnd;
  if (!found) return 0;

  const bool closing = nameAt > 0 && source[nameAt - 1] == '/';
  const size_t attrsAt = nameAt + found->name.size();
  // For "<SPAN=4>" at position 0, nameAt is 1, attrsAt 5 and tagEnd 7, which leaves "=4". The min
  // keeps the unsigned length from wrapping below zero.
  std::string_view attrs = CutOnCharBoundary(source.substr(attrsAt, tagEnd - std::min(tagEnd, attrsAt)),
                                             kTagAttributeMax);
  const int32_t index = t.index;
  const bool inRange = index >= 0 && index < kTextSlots;
  int32_t n = 0;
  switch (found->tag) {
    case Tag::Font:
      // No earlier font is remembered, so nested FONT tags do not unwind one by one: the first
      // closing tag already resets the font.
      if (closing) return ResetFontToSettings(&t.font);
      return FontTag(t, attrs);
    case Tag::Italic:
    case Tag::Underline:
    case Tag::Strike:
      return StyleTag(t, found->tag, closing);
    case Tag::Click:
      if (closing || !inRange) return 0;
      t.waitState[index] = 1;
      t.waitIconKind[index] = WaitKindLine;
      return 1;
    case Tag::Center:
      if (centreOut) *centreOut = closing ? 0 : 1;
      return 1;
    case Tag::Middle:
      if (middleOut) *middleOut = closing ? 0 : 1;
      return 1;
    case Tag::Pre:
      t.preMode = closing ? 0 : 1;
      return 1;
    case Tag::Span:
      if (closing) {
        t.span = 0;
        return 1;
      }
      if (!DirectNumber(attrs, &n)) return 0;
      t.span = n;
      return 1;
    case Tag::Wait:
    case Tag::Interval: {
      if (closing) {
        // Closing writes 0, which is a mark of its own, as -1 means none.
        if (found->tag == Tag::Interval && inRange) t.intervalAt[index] = 0;
        return found->tag == Tag::Interval ? 1 : 0;
      }
      if (!inRange || !DirectNumber(attrs, &n)) return 0;
      // WAIT adds to a pause already there: "." and then "<WAIT=200>" give 300. INTERVAL replaces
      // the earlier value.
      if (found->tag == Tag::Wait) t.pauseAt[index] += n;
      else t.intervalAt[index] = n;
      return 1;
    }
    case Tag::Ruby:
      if (closing) return 1;
      return RubyTag(t, attrs, source, cursor, live);
    case Tag::Value:
      if (closing) return 0;
      return ValueTag(attrs, valueBuffer);
    case Tag::Voice: {
      if (closing) return 0;
      int result = live ? VoiceTag(t, attrs) : 1;
      // A VOICE tag alone at the end of a line does not break the line.
      if (const size_t le = LineEndLength(source, cursor)) {
        if (live && GetTextHooks().markRead && t.scriptFile) GetTextHooks().markRead(t.scriptFile, cursor);
        cursor += le;
      }
      return result;
    }
  }
  return 0;
}

}  // namespace orv
