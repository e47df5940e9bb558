/*
 * Cuts the argument list out of a statement and hands it out one argument at a time, keeping
 * quotes, comments and double-byte characters intact. ExtractArgumentList must fill an
 * ArgumentList first; each NextArgument call then writes zeros into that buffer and moves its
 * cursor on, so arguments can only be read once and in order. The values handed out point into the
 * buffer or into held, and so last no longer than the ArgumentList. Create and load commands pass
 * a CommandText along, which collects the same arguments in normalised form. The two number
 * readers differ in strictness: one rejects malformed text, the other reads what it can.
 */
#include "script/command_args.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp932.h"
#include "script/preprocess.h"

namespace orv {

namespace {

// Walks text from pos to the first character equal to one of stops that lies
// outside double quotes and comments. A double quote toggles the quoted state
// unless the character before it is a backslash. Returns text.size() when none
// is found.
size_t FindOutsideQuotes(std::string_view text, size_t pos, std::string_view stops) {
  bool quoted = false;
  bool afterBackslash = false;
  while (pos < text.size()) {
    if (!quoted && AtCommentStart(text, pos)) {
      SkipCommentsAndLineEnds(text, pos);
      afterBackslash = false;
      continue;
    }
    // Double-byte characters are stepped over whole because a CP932 trail byte can equal a
    // backslash, which would otherwise make the next quote look escaped.
    size_t len = CharLength(text, pos);
    if (len == 1) {
      char c = text[pos];
      if (c == '"' && !afterBackslash) {
        quoted = !quoted;
      } else if (!quoted && stops.find(c) != std::string_view::npos) {
        return pos;
      }
      afterBackslash = c == '\\';
    } else {
      afterBackslash = false;
    }
    pos += len;
  }
  return text.size();
}

// First character c from pos, or the end of the text; with stopAtUnescaped the
// character must not follow a backslash character.
size_t FindCharFrom(std::string_view text, size_t pos, char c, bool unescapedOnly) {
  // Quotes and comments have no meaning here, since NextArgument calls this from inside a quoted
  // value, where a comment mark is ordinary text.
  bool afterBackslash = false;
  while (pos < text.size()) {
    size_t len = CharLength(text, pos);
    if (len == 1) {
      if (text[pos] == c && !(unescapedOnly && afterBackslash)) return pos;
      afterBackslash = text[pos] == '\\';
    } else {
      afterBackslash = false;
    }
    pos += len;
  }
  return text.size();
}

}  // namespace

// Resets failed as well, so one object can serve several commands. The closing ")" is not written
// here: it comes from the NextArgument call that is given ')' as its separator.
void CommandText::Start(std::string_view name) {
  length = 0;
  failed = false;
  text[0] = '\0';
  Append(name);
  Append("(");
}

void CommandText::Append(std::string_view part) {
  if (failed) return;
  // The comparison keeps one byte for the closing zero: at length 2040 a part of 7 bytes fits and
  // one of 8 fails. After a failure later parts are dropped too, so the text never has a gap in
  // its middle.
  if (length + part.size() >= kCommandTextSize) {
    failed = true;
    return;
  }
  std::memcpy(text + length, part.data(), part.size());
  length += part.size();
  text[length] = '\0';
}

bool IsCommandTerminator(std::string_view text, size_t pos) {
  if (pos >= text.size()) return false;
  char c = text[pos];
  if (c == '(' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  return CharCodeAt(text, pos) == kWideSpace;
}

// The scan starts in the unquoted state, so pos must not lie inside a string.
size_t SkipStatement(std::string_view text, size_t pos) {
  size_t semicolon = FindOutsideQuotes(text, pos, ";");
  return semicolon < text.size() ? semicolon + 1 : text.size();
}

bool ExtractArgumentList(std::string_view text, size_t& cursor, ArgumentList& args) {
  args.length = 0;
  args.pos = 0;
  args.buffer[0] = '\0';
  // Pointers to replaced values from an earlier use of this ArgumentList end here.
  args.held.clear();
  size_t open = FindOutsideQuotes(text, cursor, "(;");
  if (open >= text.size() || text[open] == ';') {
    // No list at all: an empty one, the cursor stopping at the ";" or the end.
    cursor = open;
    return true;
  }
  const size_t start = open + 1;
  const size_t semicolon = FindOutsideQuotes(text, start, ";");
  // The list runs to the last ")" before the ";". Comments (and "." lines)
  // outside double quotes are left out of the copy, with the blanks before
  // them, so that a comment never becomes part of an argument.
  std::string list;
  // The same ")" is tracked twice, as an index into the copy and as one into the source. They
  // drift apart once a comment is left out: the first cuts the list, the second moves the cursor.
  size_t closeInList = std::string::npos;
  size_t close = std::string_view::npos;
  bool quoted = false;
  bool afterBackslash = false;
  for (size_t p = start; p < semicolon;) {
    const char c = text[p];
    if (!quoted && (AtCommentStart(text, p) || c == '\r' || c == '\n')) {
      size_t next = p;
      SkipCommentsAndLineEnds(text, next);
      if (c == '\r' || c == '\n') {
        while (p < next && (text[p] == '\r' || text[p] == '\n')) list.push_back(text[p++]);
      } else {
        while (!list.empty() && (list.back() == ' ' || list.back() == '\t')) list.pop_back();
      }
      p = std::min(next, semicolon);
      afterBackslash = false;
      continue;
    }
    const size_t len = CharLength(text, p);
    if (len == 1) {
      if (c == '"' && !afterBackslash) quoted = !quoted;
      // Each ")" overwrites the one before, so nested brackets survive: "(a(1), b);" gives the
      // list "a(1), b".
      if (c == ')') {
        closeInList = list.size();
        close = p;
      }
      afterBackslash = c == '\\';
    } else {
      afterBackslash = false;
    }
    list.append(text.substr(p, len));
    p += len;
  }
  const size_t length = close == std::string_view::npos ? 0 : closeInList;
  // Tested before cursor is touched, so that after a failure the caller can still skip the
  // statement from where it began.
  if (length >= kArgumentBufferSize) return false;
  std::memcpy(args.buffer, list.data(), length);
  args.buffer[length] = '\0';
  args.length = length;
  // Without any ")" the list is empty and reading goes on just after the "(".
  cursor = close == std::string_view::npos ? start : close + 1;
  return true;
}

Argument NextArgument(ArgumentList& args, const ScriptBlock* block, CommandText* text, char separator,
                      ArgumentMode mode) {
  const bool writeText = text != nullptr && separator != 0;
  auto appendSeparator = [&] {
    char sep[2] = {separator, '\0'};
    text->Append(sep);
    if (separator == ')') text->Append(";");
  };
  std::string_view list(args.buffer, args.length);
  size_t pos = SkipBlanks(list, args.pos);
  // An exhausted list still writes its separator, so the canonical text keeps the same number of
  // argument places.
  if (args.pos >= args.length) {
    if (writeText) appendSeparator();
    return {};
  }

  Argument arg;
  if (mode == ArgQuoted && pos < list.size() && (list[pos] == '"' || list[pos] == '\\')) {
    arg.quoted = true;
    // Two spellings are accepted, "ab" and \"ab\". For the list \"ab\", 5 the value begins at 2,
    // the closing backslash is at 4, the quote after it is skipped, the comma is at 6, and the
    // next read starts at 7.
    const bool backslashForm = list[pos] == '\\';
    size_t open = pos;
    while (open < list.size() && list[open] != '"' && list[open] != ';') open = NextCharPos(list, open);
    size_t begin = open < list.size() ? open + 1 : list.size();
    size_t close;
    if (backslashForm) {
      close = FindCharFrom(list, begin, '\\', false);
    } else {
      close = FindCharFrom(list, begin, '"', true);
    }
    // A quote that is never closed takes everything up to the end of the list, and no arguments
    // remain after it.
    size_t rest = list.size();
    if (close < list.size()) {
      // The closing quote (or backslash and quote) ends the value; skip to the
      // next "," outside quotes.
      size_t after = close + 1;
      if (backslashForm && after < list.size() && list[after] == '"') ++after;
      rest = FindOutsideQuotes(list, after, ",");
    }
    // An empty string yields a null value with quoted set, which is how a caller can tell it from
    // an exhausted list.
    const bool emptyString = begin == close;
    // Zeros go in only after all positions are known, because list is a view of this same buffer.
    if (close < list.size()) args.buffer[close] = '\0';
    if (rest < list.size()) {
      args.buffer[rest] = '\0';
      args.pos = rest + 1;
    } else {
      args.pos = list.size();
    }
    if (!emptyString) arg.value = args.buffer + begin;
  } else {
    // A comma inside quotes does not cut, and in this form the quotes stay part of the value, as
    // do blanks before the comma.
    size_t comma = FindOutsideQuotes(list, pos, ",");
    if (comma < list.size()) {
      args.buffer[comma] = '\0';
      args.pos = comma + 1;
    } else {
      args.pos = list.size();
    }
    arg.value = args.buffer + pos;
  }

  if (arg.value != nullptr && *arg.value != '\0') {
    // The parameter step comes first because its result may itself be a variable name, as
    // BindVariableParameter arranges; the next step then fetches that variable's value. Raw mode
    // skips only the second step. held is a deque, so adding to it leaves pointers to earlier
    // entries valid.
    if (const char* param = FunctionParameterValue(block, arg.value)) {
      args.held.emplace_back(param);
      arg.value = args.held.back().c_str();
    }
    if (mode != ArgRaw && (arg.value[0] == '#' || arg.value[0] == '$')) {
      std::string value;
      if (VariableValueForArgument(arg.value, value)) {
        args.held.push_back(std::move(value));
        arg.value = args.held.back().c_str();
      }
    }
  }

  // The value goes in after replacement, so a replay of the text does not need the parameters and
  // variables of the original call.
  if (writeText) {
    if (mode == ArgQuoted) text->Append("\"");
    if (arg.value) text->Append(arg.value);
    if (mode == ArgQuoted) text->Append("\"");
    appendSeparator();
  }
  return arg;
}

bool WholeArgumentNumber(std::string_view text, int32_t& value) {
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Blank text and a lone sign are not numbers.
  if (i == end) return false;
  long long n = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Growth stops once n is past the 32-bit range, yet the remaining digits are still checked:
    // "99999999999" stops at 9999999999 and saturates to 2147483647, while "99999999999x" is
    // refused.
    if (n <= INT32_MAX) n = n * 10 + (text[i] - '0');
  }
  n = negative ? -n : n;
  value = static_cast<int32_t>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n);
  return true;
}

int ArgumentToInt(const Argument& arg) {
  if (arg.value == nullptr) return 0;
  const char* p = arg.value;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    // The cap is one above the largest int so that "-2147483648" keeps its exact value; a positive
    // number is brought down to 2147483647 below.
    if (n > 2147483648LL) n = 2147483648LL;
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  return static_cast<int>(n);
}

}  // namespace orv
