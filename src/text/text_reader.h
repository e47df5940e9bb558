// The character walk shared by the layouts and the measuring walks: escapes,
// pauses, literal mode, line breaks, tags and inserted VALUE texts, and (for
// texts of script files) line ends, markers, script blocks and comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

struct TextObject;

enum class TextItemKind {
  End,      // the text (or range) ended
  Glyph,    // a character to lay out: code
  Pause,    // "." or "," added a pause before the next glyph
  Break,    // "<BR>"
  LineEnd,  // a CR or LF (file texts): position, length
  Marker,   // "<!" or "<?" right before a line end (file texts): code '!' or '?'
  Script,   // "{" (file texts): position after it
};

struct TextItem {
  TextItemKind kind = TextItemKind::End;
  uint32_t code = 0;
  size_t position = 0;
  size_t length = 0;
};

class TextReader {
 public:
  // Reads text.source from text.cursor. fileText: the rules of a script
  // file's text; live: tags may make voices, ruby glyphs and read marks.
  TextReader(TextObject& text, bool fileText, bool live) : t_(text), file_(fileText), live_(live) {}

  // The switches of CENTER and MIDDLE land here.
  int32_t centre = 0;
  int32_t middle = 0;

  TextItem Next();
  // True while the reader is inside an inserted VALUE text.
  bool InValue() const { return inValue_; }

 private:
  TextItem GlyphAt(std::string_view src, size_t& pos);
  bool SkipComment(std::string_view src, size_t& pos);

  TextObject& t_;
  bool file_;
  bool live_;
  std::string value_;
  size_t valuePos_ = 0;
  bool inValue_ = false;
  bool escapedPrev_ = false;
};

// The position of the "}" that closes the block whose body starts at pos, with
// strings and comments skipped; npos when none.
size_t FindClosingBrace(std::string_view text, size_t pos);

}  // namespace orv
