#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace orv {

size_t CharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (IsLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

uint32_t CharCodeAt(std::string_view text, size_t pos) {
  size_t n = CharLength(text, pos);
  if (n == 0) return 0;
  if (n == 1) return static_cast<uint8_t>(text[pos]);
  return static_cast<uint32_t>(static_cast<uint8_t>(text[pos])) << 8 | static_cast<uint8_t>(text[pos + 1]);
}

void AppendCharCode(std::string& out, uint32_t code) {
  if (code > 0xFF) out.push_back(static_cast<char>((code >> 8) & 0xFF));
  out.push_back(static_cast<char>(code & 0xFF));
}

size_t CountChars(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i = NextCharPos(text, i)) ++count;
  return count;
}

size_t BlankLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  char c = text[pos];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
  if (CharCodeAt(text, pos) == kWideSpace) return 2;
  return 0;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (size_t n = BlankLength(text, pos)) pos += n;
  return pos;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = SkipBlanks(text, 0);
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    size_t blank = BlankLength(text, i);
    if (blank) {
      i += blank;
    } else {
      i = NextCharPos(text, i);
      end = i;
    }
  }
  return text.substr(begin, end - begin);
}

namespace {
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

void AsciiLowerInPlace(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i);
    if (n == 1) text[i] = FoldLower(text[i]);
    i += n;
  }
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  AsciiLowerInPlace(out);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    size_t n = CharLength(out, i);
    if (n == 1) out[i] = FoldUpper(out[i]);
    i += n;
  }
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ca = CharCodeAt(a, i), cb = CharCodeAt(b, j);
    if (ca < 0x80) ca = static_cast<uint8_t>(FoldLower(static_cast<char>(ca)));
    if (cb < 0x80) cb = static_cast<uint8_t>(FoldLower(static_cast<char>(cb)));
    if (ca != cb) return ca < cb ? -1 : 1;
    i = NextCharPos(a, i);
    j = NextCharPos(b, j);
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  // The prefix must end on a character boundary of text.
  size_t i = 0;
  while (i < prefix.size()) i = NextCharPos(text, i);
  if (i != prefix.size()) return false;
  return CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

size_t FindChar(std::string_view text, char c, size_t from) {
  for (size_t i = from; i < text.size(); i = NextCharPos(text, i)) {
    if (CharLength(text, i) == 1 && text[i] == c) return i;
  }
  return std::string_view::npos;
}

size_t FindLastChar(std::string_view text, char c) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i = NextCharPos(text, i)) {
    if (CharLength(text, i) == 1 && text[i] == c) found = i;
  }
  return found;
}

std::string BackslashesToSlashes(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); i = NextCharPos(out, i)) {
    if (CharLength(out, i) == 1 && out[i] == '\\') out[i] = '/';
  }
  return out;
}

std::string_view CutOnCharBoundary(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t next = NextCharPos(text, i);
    if (next > maxBytes) break;
    end = i = next;
  }
  return text.substr(0, end);
}

namespace {

// One character's code point through iconv: 0 when it has none (or gives more
// than one).
uint32_t ConvertOne(iconv_t cd, const char* in, size_t inLen) {
  char inBuf[2] = {in[0], inLen > 1 ? in[1] : '\0'};
  char outBuf[8];
  char* inPtr = inBuf;
  char* outPtr = outBuf;
  size_t inLeft = inLen, outLeft = sizeof outBuf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
  if (sizeof outBuf - outLeft != 4) return 0;
  return static_cast<uint8_t>(outBuf[0]) | static_cast<uint8_t>(outBuf[1]) << 8 |
         static_cast<uint8_t>(outBuf[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(outBuf[3])) << 24;
}

// The code points of every trail byte after one lead byte, from iconv calls
// over the whole row instead of one call a character (the table is built on
// the way to the first picture). A pair iconv refuses gives 0 and the row goes
// on after it. Each pair must give exactly one code point; should a run of
// pairs give any other count, the row is converted a pair at a time.
void ConvertRow(iconv_t cd, uint32_t lead, std::vector<uint32_t>& toUnicode) {
  char pairs[2 * 0xBD];
  uint32_t codes[0xBD];
  size_t count = 0;
  for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
    if (trail == 0x7F) continue;
    pairs[2 * count] = static_cast<char>(lead);
    pairs[2 * count + 1] = static_cast<char>(trail);
    codes[count++] = lead << 8 | trail;
  }
  uint32_t out[0xBD];
  size_t next = 0;  // the first pair not converted yet
  while (next < count) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = pairs + 2 * next;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 2 * (count - next), outLeft = sizeof out;
    const bool failed = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1);
    const bool refused = failed && errno == EILSEQ;  // at a pair it has no code point for
    const size_t consumed = static_cast<size_t>(inPtr - (pairs + 2 * next));
    const size_t produced = sizeof out - outLeft;
    if ((failed && !refused) || consumed % 2 != 0 || produced != consumed * 2 || (refused && inLeft == 0)) {
      for (size_t i = 0; i < count; ++i) toUnicode[codes[i]] = ConvertOne(cd, pairs + 2 * i, 2);
      return;
    }
    for (size_t i = 0; i < consumed / 2; ++i) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&out[i]);
      toUnicode[codes[next + i]] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    next += consumed / 2;
    if (refused) toUnicode[codes[next++]] = 0;  // the pair iconv stopped at
  }
}

// The whole CP932 -> Unicode table, built once through iconv.
struct Cp932Table {
  std::vector<uint32_t> toUnicode;  // indexed by character code

  Cp932Table() : toUnicode(0x10000, 0) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (uint32_t b = 0; b < 0x100; ++b) {
      if (IsLeadByte(static_cast<uint8_t>(b))) continue;
      char c = static_cast<char>(b);
      toUnicode[b] = b == 0 ? 0 : ConvertOne(cd, &c, 1);
    }
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead)
      if (IsLeadByte(static_cast<uint8_t>(lead))) ConvertRow(cd, lead, toUnicode);
    iconv_close(cd);
  }
};

const Cp932Table& Table() {
  static const Cp932Table table;
  return table;
}

// The reverse map, made only when a text to convert holds more than ASCII
// (most file names never do). It keeps the first (lowest) code for a code
// point, as the standard CP932 mapping does for its duplicated NEC/IBM
// characters.
const std::unordered_map<uint32_t, uint32_t>& FromUnicode() {
  static const std::unordered_map<uint32_t, uint32_t> map = [] {
    std::unordered_map<uint32_t, uint32_t> m;
    const std::vector<uint32_t>& toUnicode = Table().toUnicode;
    for (uint32_t code = 0; code < toUnicode.size(); ++code) {
      if (toUnicode[code]) m.emplace(toUnicode[code], code);
    }
    return m;
  }();
  return map;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at pos; returns its length (at least 1) and the
// code point, or U+FFFD for a malformed sequence.
size_t DecodeUtf8(std::string_view s, size_t pos, uint32_t& cp) {
  uint8_t b = static_cast<uint8_t>(s[pos]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || pos + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    uint8_t c = static_cast<uint8_t>(s[pos + k]);
    if ((c >> 6) != 2) {
      cp = 0xFFFD;
      return 1;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  return len;
}

}  // namespace

// The single bytes below 0x80 are ASCII; the table (thousands of iconv calls)
// is built only when a text holds a character beyond them.
uint32_t Cp932CodeToUnicode(uint32_t code) {
  if (code < 0x80) return code;
  return code < 0x10000 ? Table().toUnicode[code] : 0;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  for (size_t i = 0; i < cp932.size(); i = NextCharPos(cp932, i)) {
    uint32_t code = CharCodeAt(cp932, i);
    uint32_t cp = code == 0 ? 0 : Cp932CodeToUnicode(code);
    if (code != 0 && cp == 0) cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    i += DecodeUtf8(utf8, i, cp);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    const auto& fromUnicode = FromUnicode();
    auto it = fromUnicode.find(cp);
    if (it == fromUnicode.end()) {
      out.push_back('?');
    } else {
      AppendCharCode(out, it->second);
    }
  }
  return out;
}

}  // namespace orv
