// Built-ins over texts, numbers and time.
#include <cmath>
#include <ctime>

#include "core/file_stream.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/random.h"
#include "script/builtin_arguments.h"
#include "script/builtins_internal.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv::builtins {

using namespace builtin_args;

// The engine's one generator, seeded once: reseeding on every call would
// repeat results within a millisecond.
double Random(ExprCursor& cursor, std::string&) {
  int32_t n = IntegerArg(Arg(ReadBuiltinArguments(cursor), 0));
  if (n == 0) return 0;
  return static_cast<int32_t>(Random15()) % n;
}

double Strlen(ExprCursor& cursor, std::string&) {
  return static_cast<double>(CountChars(TextArg(Arg(ReadBuiltinArguments(cursor), 0))));
}

// 1-based character position of the first occurrence; only whole characters
// of the text are tried as starts, so a trail byte never matches.
double Strstr(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  std::string text = TextArg(Arg(args, 0)), search = TextArg(Arg(args, 1));
  if (text.empty() || search.empty()) return 0;
  size_t index = 1;
  for (size_t pos = 0; pos < text.size(); pos = NextCharPos(text, pos), ++index)
    if (std::string_view(text).substr(pos, search.size()) == search) return static_cast<double>(index);
  return 0;
}

double String(ExprCursor& cursor, std::string& out) {
  auto args = ReadBuiltinArguments(cursor);
  std::vector<FormatValue> values;
  for (size_t i = 1; i < args.size(); ++i) values.push_back(ForFormat(args[i]));
  out = FormatScriptText(TextArg(Arg(args, 0)), values);
  return 0;
}

// count characters from character index start (a negative start counts as 0,
// a count of 0 or less gives nothing), within the size of a text result.
double Substr(ExprCursor& cursor, std::string& out) {
  auto args = ReadBuiltinArguments(cursor);
  std::string text = TextArg(Arg(args, 0));
  int32_t start = std::max(0, IntegerArg(Arg(args, 1)));
  int32_t count = IntegerArg(Arg(args, 2));
  size_t pos = 0;
  for (int32_t i = 0; i < start && pos < text.size(); ++i) pos = NextCharPos(text, pos);
  for (int32_t i = 0; i < count && pos < text.size(); ++i) {
    size_t length = CharLength(text, pos);
    if (out.size() + length > kExpressionTextMax) break;
    out.append(text, pos, length);
    pos += length;
  }
  return 0;
}

double ReadFile(ExprCursor& cursor, std::string& out) {
  const ExprValue arg = Arg(ReadBuiltinArguments(cursor), 0);
  char buffer[1024];
  ReadSmallFile(buffer, TextArg(arg));
  buffer[sizeof buffer - 1] = '\0';
  out = buffer;
  return arg.number;
}

double ModuleFileName(ExprCursor& cursor, std::string& out) {
  ReadBuiltinArguments(cursor);
  ScriptBlock* block = cursor.block;
  if (!block) return 0;
  std::lock_guard lock(ScriptRecordsMutex());
  ScriptContext* context = FindContextOfBlock(block);
  if (context && block->fileSlot >= 0 && block->fileSlot < kScriptSlots)
    out = std::string(PathNamePart(context->slots[block->fileSlot].path));
  return 0;
}

double Time(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return static_cast<double>(std::time(nullptr));
}

double MilliTime(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return NowMs();
}

double Integer(ExprCursor& cursor, std::string&) {
  double x = NumberArg(Arg(ReadBuiltinArguments(cursor), 0));
  return std::isfinite(x) ? std::trunc(x) : 0;
}

// No Windows version applies: the code of "Windows 7 and any other system".
double Platform(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return 0;
}

}  // namespace orv::builtins
