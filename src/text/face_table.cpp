/*
 * Reduces a face name to a folded UTF-8 key and searches a fixed list of rows for it. Both the
 * name asked for and the row's own name go through FoldFaceName during the search, so a row
 * matches in any width, case or spacing. The default families are the very list that the
 * proportional Gothic rows use.
 */
#include "text/face_table.h"

#include "platform/cp932.h"

namespace orv {

namespace {

struct FaceRow {
  const char* name;  // CP932 or ASCII, compared folded
  std::vector<std::string> families;
};

const std::vector<std::string> kPGothic = {"IPAPGothic", "VL PGothic", "Noto Sans CJK JP"};
const std::vector<std::string> kGothic = {"IPAGothic", "VL Gothic", "Noto Sans Mono CJK JP"};
const std::vector<std::string> kPMincho = {"IPAPMincho", "Noto Serif CJK JP"};
const std::vector<std::string> kMincho = {"IPAMincho", "Noto Serif CJK JP"};

const std::vector<FaceRow>& Rows() {
  static const std::vector<FaceRow> rows = {
      {"\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", kPGothic},  // ＭＳ Ｐゴシック
      {"MS PGothic", kPGothic},
      {"MS UI Gothic", kPGothic},
      {"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", kGothic},  // ＭＳ ゴシック
      {"MS Gothic", kGothic},
      {"\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9", kPMincho},  // ＭＳ Ｐ明朝
      {"MS PMincho", kPMincho},
      {"\x82\x6C\x82\x72 \x96\xBE\x92\xA9", kMincho},  // ＭＳ 明朝
      {"MS Mincho", kMincho},
  };
  return rows;
}

// Three bytes reach up to 0xFFFF, so callers must pass no larger code point.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string FoldFaceName(std::string_view face) {
  size_t pos = 0;
  if (!face.empty() && face[0] == '@') pos = 1;
  std::string out;
  for (; pos < face.size(); pos = NextCharPos(face, pos)) {
    const uint32_t code = CharCodeAt(face, pos);
    uint32_t cp = code < 0x80 ? code : Cp932CodeToUnicode(code);
    // A code without a mapping still leaves a mark in the key; dropped, it would make the name
    // equal to one lacking that character.
    if (cp == 0) cp = 0xFFFD;
    // CP932 0x826C is U+FF2D, less 0xFEE0 gives 0x4D, "M". This comes before the case step so that
    // full-width small letters end up upper case too.
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // full-width ASCII
    if (cp == ' ' || cp == '\t' || cp == '\r' || cp == '\n' || cp == 0x3000) continue;
    if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    AppendUtf8(out, cp);
  }
  return out;
}

std::vector<std::string> TableFamilies(std::string_view face) {
  const std::string folded = FoldFaceName(face);
  for (const FaceRow& row : Rows())
    if (FoldFaceName(row.name) == folded) return row.families;
  return {};
}

const std::vector<std::string>& DefaultFamilies() { return kPGothic; }

}  // namespace orv
