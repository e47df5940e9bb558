// The preprocessing passes: include lines, block headers, nested blocks, text
// blocks and bare brace blocks. They run once per file, on the loading thread
// under lock slot 5, and change the text only by writing kPreprocessedLineEnd
// over blanks after text-block tags, heads and bare blocks.
#include "script/preprocess.h"

#include "platform/cp932.h"
#include "script/read_flags.h"
#include "core/engine_state.h"

namespace orv {

namespace {

// Space, tab, carriage return or line feed: the bytes that may precede a header
// keyword and that the text-block passes overwrite.
bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

struct HeaderKeyword {
  std::string_view word;
  BlockKind kind;
};
constexpr HeaderKeyword kHeaderKeywords[] = {
    {"chapter", BlockKind::kChapter},
    {"scene", BlockKind::kScene},
    {"cut", BlockKind::kCut},
    {"function", BlockKind::kFunction},
};

// The header keyword at pos (a keyword preceded by a blank byte and followed by
// a blank), or nullptr.
const HeaderKeyword* HeaderAt(std::string_view t, size_t pos) {
  if (pos == 0 || pos >= t.size() || !IsBlankByte(t[pos - 1])) return nullptr;
  for (const HeaderKeyword& k : kHeaderKeywords) {
    if (t.substr(pos, k.word.size()) == k.word && BlankLength(t, pos + k.word.size()) > 0) return &k;
  }
  return nullptr;
}

bool AtNoCase(std::string_view t, size_t pos, std::string_view word) {
  return pos <= t.size() && StartsWithNoCase(t.substr(pos), word);
}

// Appends the character at p to out unless that would pass limit bytes; returns
// the position after the character.
size_t CopyChar(std::string_view t, size_t p, std::string& out, size_t limit) {
  const size_t n = CharLength(t, p);
  if (out.size() + n <= limit) out.append(t.substr(p, n));
  return p + n;
}

// Writes kPreprocessedLineEnd over the blank bytes from p on; returns the first other position.
size_t OverwriteBlanks(std::string& t, size_t p) {
  while (p < t.size() && IsBlankByte(t[p])) t[p++] = kPreprocessedLineEnd;
  return p;
}

// Blanks and comments between function parameters.
size_t SkipBlanksAndComments(std::string_view t, size_t p) {
  for (;;) {
    p = SkipBlanks(t, p);
    if (!SkipCommentsAndLineEnds(t, p)) return p;
  }
}

// Nested headers are parsed recursively; a text nested deeper than this fails
// to load instead of exhausting the stack.
constexpr int kMaxNestingDepth = 128;
thread_local int t_nestingDepth = 0;

struct NestingLevel {
  NestingLevel() { ++t_nestingDepth; }
  ~NestingLevel() { --t_nestingDepth; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool ok() const { return t_nestingDepth <= kMaxNestingDepth; }
};

// One block from its header keyword at pos: header, parameters, body, nested
// blocks and text blocks. Returns the closing brace or kNoPos.
size_t ParseOneBlock(ScriptContext& context, int slot, size_t pos, const HeaderKeyword& keyword) {
  NestingLevel level;
  if (!level.ok()) return kNoPos;
  std::string& text = context.slots[slot].text;
  std::string_view t = text;
  ScriptBlock* block = AllocBlock(context);
  if (!block) return kNoPos;
  block->fileSlot = slot;
  block->kind = keyword.kind;
  size_t p = SkipBlanks(t, pos + keyword.word.size());
  if (p >= t.size()) return kNoPos;
  const bool function = keyword.kind == BlockKind::kFunction;
  while (p < t.size() && !IsBlankByte(t[p]) && t[p] != '{' && !(function && t[p] == '(') &&
         CharCodeAt(t, p) != kWideSpace) {
    p = CopyChar(t, p, block->name, kMaxBlockNameBytes);
  }
  if (function) {
    size_t q = SkipBlanks(t, p);
    if (q < t.size() && t[q] == '(') p = ParseFunctionParameters(*block, t, q);
  }
  const size_t close = FindBlockBody(*block, t, p);
  if (close == kNoPos) return kNoPos;
  if (!ParseNestedBlocks(context, *block, close)) return kNoPos;
  if (!ParseTextBlocks(context, *block, close)) return kNoPos;
  block->bodyEnd = close - 1;
  block->scope.clear();
  return close;
}

// Reads one text block from its "<PRE" at pos; returns the position just past
// its "</PRE>", or kNoPos.
size_t ParseOneTextBlock(ScriptContext& context, ScriptBlock& block, size_t pos, size_t limit) {
  const int slot = block.fileSlot;
  std::string& text = context.slots[slot].text;
  std::string_view t = text;
  if (block.regions.size() >= kMaxRegions) return kNoPos;
  const uint32_t regionIndex = static_cast<uint32_t>(block.regions.size());
  std::string name;
  size_t p = SkipBlanks(t, pos + 4);
  while (p < limit && t[p] != '>' && BlankLength(t, p) == 0) p = CopyChar(t, p, name, kMaxBlockNameBytes);
  while (p < limit && t[p] != '>') p = NextCharPos(t, p);
  if (p >= limit) return kNoPos;
  p = OverwriteBlanks(text, p + 1);
  while (p < limit) {
    if (AtNoCase(t, p, "</PRE>")) {
      block.regions.push_back({pos, p + 6});
      return p + 6;
    }
    if (t[p] != '[') {
      if (!SkipCommentsAndLineEnds(t, p)) p = NextCharPos(t, p);
      continue;
    }
    TextBlock entry;
    entry.regionIndex = regionIndex;
    entry.name = name;
    ++p;
    while (p < limit && t[p] != ']' && BlankLength(t, p) == 0) p = CopyChar(t, p, entry.head, kMaxBlockNameBytes);
    if (p < limit && t[p] == ']') ++p;
    p = OverwriteBlanks(text, p);
    entry.textStart = p;
    bool nested = false;
    while (p < limit) {
      if (!nested && t[p] == '[') break;
      if (AtNoCase(t, p, "</PRE>")) {
        if (!nested) break;
        nested = false;
        p += 6;
        continue;
      }
      if (AtNoCase(t, p, "<PRE")) {
        nested = !nested;
        p += 4;
        continue;
      }
      if (t[p] == '{') {
        p = ParseAnonymousBlock(context, slot, text, p);
        if (p == kNoPos) return kNoPos;
      }
      p = NextCharPos(t, p);
    }
    entry.textEnd = (p < limit ? p : limit) - 1;
    block.textBlocks.push_back(std::move(entry));
  }
  return kNoPos;
}

}  // namespace

size_t ParseFunctionParameters(ScriptBlock& block, std::string_view t, size_t pos) {
  int count = 0;
  size_t p = pos + 1;
  for (;;) {
    p = SkipBlanksAndComments(t, p);
    if (p >= t.size() || t[p] == '{') break;
    if (t[p] == ')') {
      ++p;
      break;
    }
    if (t[p] == ',') {
      ++p;
      continue;
    }
    const bool quoted = t[p] == '"';
    if (quoted) ++p;
    std::string name;
    while (p < t.size()) {
      const char c = t[p];
      if (quoted ? c == '"' : (BlankLength(t, p) > 0 || c == ',' || c == ')' || c == '{' || AtCommentStart(t, p))) {
        break;
      }
      p = CopyChar(t, p, name, kMaxParameterNameChars);
    }
    if (quoted && p < t.size()) ++p;  // the closing quote
    if (count < kMaxBlockParameters) {
      block.parameterNames[count] = std::move(name);
      block.parameterKinds[count] = quoted ? 1 : 2;
      ++count;
    }
  }
  block.lastParameterIndex = count > 0 ? count - 1 : 0;
  return p;
}

size_t FindBlockBody(ScriptBlock& block, std::string_view t, size_t pos) {
  size_t open = pos;
  while (open < t.size() && t[open] != '{') open = NextCharPos(t, open);
  if (open >= t.size()) return kNoPos;
  block.bodyStart = block.restart = block.cursor = block.resumeAt = open + 1;
  const size_t close = FindBlockEnd(t, open);
  if (close == kNoPos) return kNoPos;
  block.bodyEnd = close - 1;
  for (size_t p = block.bodyStart; p + 6 < close; p = NextCharPos(t, p)) {
    if (t.compare(p, 6, "begin:") == 0 && BlankLength(t, p + 6) > 0) {
      block.restart = p + 6;
      break;
    }
  }
  return close;
}

namespace {

// Steps over a double quote (toggling quoted) or over a whole character
// inside quotes; false when p stands on a character outside quotes.
bool StepOverQuotedText(std::string_view t, size_t& p, bool& quoted) {
  if (t[p] == '"') {
    quoted = !quoted;
    ++p;
    return true;
  }
  if (!quoted) return false;
  p = NextCharPos(t, p);
  return true;
}

}  // namespace

bool ParseNestedBlocks(ScriptContext& context, ScriptBlock& block, size_t close) {
  const int slot = block.fileSlot;
  std::string_view t = context.slots[slot].text;
  bool quoted = false;
  bool afterBackslash = false;
  size_t p = block.bodyStart;
  while (p + 10 < close) {
    const char c = t[p];
    if (c == '"' && !(quoted && afterBackslash)) {
      quoted = !quoted;
      afterBackslash = false;
      ++p;
      continue;
    }
    if (quoted) {
      afterBackslash = (c == '\\');
      p = NextCharPos(t, p);
      continue;
    }
    // Text blocks hold prose: its words and quotes are no headers.
    if (const size_t pastText = SkipTextBlock(t, p); pastText != kNoPos && pastText <= close) {
      p = pastText;
      continue;
    }
    if (const HeaderKeyword* keyword = HeaderAt(t, p)) {
      const size_t end = FindBlockEnd(t, p);
      if (end == kNoPos || end >= close) return false;
      if (block.regions.size() >= kMaxRegions) return false;
      block.regions.push_back({p, end});
      if (keyword->kind != BlockKind::kChapter || slot == 0) {
        if (ParseOneBlock(context, slot, p, *keyword) == kNoPos) return false;
      }
      p = end;
      continue;
    }
    if (!SkipCommentsAndLineEnds(t, p)) p = NextCharPos(t, p);
  }
  return true;
}

bool ParseTextBlocks(ScriptContext& context, ScriptBlock& block, size_t close) {
  std::string_view t = context.slots[block.fileSlot].text;
  // The regions recorded so far are the nested blocks, in text order.
  const size_t nestedCount = block.regions.size();
  size_t nextRegion = 0;
  const size_t limit = close >= 4 ? close - 4 : 0;
  bool quoted = false;
  bool afterBackslash = false;
  size_t p = block.cursor;
  while (p < limit) {
    while (nextRegion < nestedCount && block.regions[nextRegion].end < p) ++nextRegion;
    if (nextRegion < nestedCount && block.regions[nextRegion].start == p) {
      p = block.regions[nextRegion++].end;
      continue;
    }
    const char c = t[p];
    if (c == '"' && !(quoted && afterBackslash)) {
      quoted = !quoted;
      afterBackslash = false;
      ++p;
      continue;
    }
    if (quoted) {
      afterBackslash = (c == '\\');
      p = NextCharPos(t, p);
      continue;
    }
    if (AtNoCase(t, p, "<PRE")) {
      p = ParseOneTextBlock(context, block, p, limit);
      if (p == kNoPos) return false;
      continue;
    }
    if (!SkipCommentsAndLineEnds(t, p)) p = NextCharPos(t, p);
  }
  return true;
}

size_t ParseAnonymousBlock(ScriptContext& context, int slot, std::string& text, size_t open) {
  ScriptBlock* block = AllocBlock(context);
  if (!block) return kNoPos;
  block->name = std::to_string(block->id);
  block->fileSlot = slot;
  block->kind = BlockKind::kBare;
  block->bodyStart = block->restart = block->cursor = block->resumeAt = open + 1;
  size_t close = FindBlockEnd(text, open);
  if (close == kNoPos) return kNoPos;
  for (;;) {
    size_t p = close + 1;
    while (p < text.size() && IsLineEnd(text[p])) text[p++] = kPreprocessedLineEnd;
    if (p >= text.size() || text[p] != '{') break;
    const size_t more = FindBlockEnd(text, p);
    if (more == kNoPos) return kNoPos;
    close = more;
  }
  block->bodyEnd = close - 1;
  return close;
}

bool ParseBlockHeaders(ScriptContext& context, int slot, bool registerReadFlags) {
  if (slot < 0 || slot >= kScriptSlots) return false;
  ScriptFileSlot& file = context.slots[slot];
  std::string_view t = file.text;
  bool quoted = false;
  size_t p = 0;
  while (p < t.size()) {
    if (StepOverQuotedText(t, p, quoted)) continue;
    const char c = t[p];
    const HeaderKeyword* keyword = HeaderAt(t, p);
    if (keyword && (keyword->kind != BlockKind::kChapter || slot == 0)) {
      const size_t close = ParseOneBlock(context, slot, p, *keyword);
      if (close == kNoPos) return false;
      p = close + 1;
      continue;
    }
    // Blanks are not comments here, so a "." line is read like any other line.
    if (IsBlankByte(c) || !SkipCommentsAndLineEnds(t, p)) p = NextCharPos(t, p);
  }
  return !registerReadFlags || RegisterReadFlags(file.path, file.text);
}

bool ProcessIncludes(ScriptContext& context, std::string_view t) {
  if (Engine().state.load() == kStateLoading) return true;
  static constexpr std::string_view kInclude = "#include";
  bool quoted = false;
  size_t p = 0;
  while (p < t.size()) {
    if (StepOverQuotedText(t, p, quoted)) continue;
    if (const size_t pastText = SkipTextBlock(t, p); pastText != kNoPos) {
      p = pastText;
      continue;
    }
    if (t.compare(p, kInclude.size(), kInclude) != 0) {
      if (!SkipCommentsAndLineEnds(t, p)) p = NextCharPos(t, p);
      continue;
    }
    p = SkipBlanks(t, p + kInclude.size());
    if (p >= t.size()) return false;
    if (t[p] == '"') ++p;
    const size_t nameStart = p;
    while (p < t.size() && t[p] != '"') p = NextCharPos(t, p);
    const std::string_view name = t.substr(nameStart, p - nameStart);
    if (p < t.size()) ++p;  // the closing quote
    if (name.empty() || name.size() > kMaxScriptPathBytes) continue;
    const int slot = OpenScriptSlot(name, context);
    if (slot >= 0) context.includedFlags[slot] = 1;
  }
  return true;
}

}  // namespace orv
