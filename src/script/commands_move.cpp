/*
 * Turns move and transition statements into running actions. Each handler extracts the argument
 * list, fixes the position after the statement, reads its arguments strictly in order, resolves
 * the node name against the block's scope and then starts one action. A name that gives no path
 * ends the command quietly at that same position, so the script goes on as after a success.
 * Coordinates, tempo and wait travel on as text, while durations become numbers here.
 */
#include "script/commands_move.h"

#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "scene/move_action.h"
#include "scene/transition_action.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/node_path.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

namespace {

std::string_view Text(const Argument& arg) { return arg.view(); }

// A call without a context gets -1 as its owner.
int32_t OwnerOf(const CommandCall& call) { return call.context ? call.context->ownerId.load() : -1; }

// Needs a block, because its scope is what the name is resolved against; an empty name also fails.
bool PathOf(const CommandCall& call, const Argument& name, std::string& path) {
  if (name.empty() || !call.block) return false;
  return BuildNodePath(name.view(), path, call.block->scope);
}

// The point list of BezierMove, taken by hand from the argument buffer: from
// the cursor (blanks kept) to the first "," outside brackets, where every
// bracket flips the state instead of nesting.
std::string_view TakePointList(ArgumentList& args) {
  // With "(1,2)(3,4),T" and the cursor at 0, the commas at 2 and 7 lie inside brackets, so the one
  // at 10 ends the list and the cursor moves to 11. Nested brackets do not work: in "((1,2))" the
  // second "(" flips the state back and the list is cut to "((1".
  std::string_view list(args.buffer, args.length);
  // The clamp keeps substr below from throwing when the cursor already lies past the end.
  const size_t start = std::min(args.pos, list.size());
  bool inside = false;
  size_t pos = start;
  while (pos < list.size()) {
    char c = list[pos];
    if (c == '(' || c == ')' || c == '{' || c == '}')
      inside = !inside;
    else if (c == ',' && !inside)
      break;
    pos = NextCharPos(list, pos);
  }
  pos = std::min(pos, list.size());
  std::string_view value = list.substr(start, pos - start);
  if (pos < list.size()) {
    // The view points into this buffer, so the terminator replaces the comma just behind it.
    args.buffer[pos] = '\0';
    args.pos = pos + 1;
  } else {
    args.pos = list.size();
  }
  return value;
}

// Move (no z) and MoveCamera (with z).
size_t RunMove(CommandCall& call, bool withZ) {
  ArgumentList args;
  size_t cursor = call.cursor;
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  // Taken before any argument is read, so that every later exit returns the same position.
  const size_t done = CursorPastStatement(call, cursor);
  Argument name = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  Argument duration = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument x = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument y = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument z;
  // z stands between y and tempo. Reading it for Move would swallow the tempo and shift the wait.
  if (withZ) z = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument tempo = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument wait = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  std::string path;
  // Only the duration must be an integer; the coordinates are not checked here.
  if (!PathOf(call, name, path) || !IsIntegerText(Text(duration))) return done;
  StartMoveAction(TextToInt32(Text(duration)), Text(wait), OwnerOf(call), call.block, path, Text(x), Text(y),
                  Text(z), Text(tempo));
  return done;
}

}  // namespace

size_t MoveCommand(CommandCall& call) { return RunMove(call, false); }
size_t MoveCameraCommand(CommandCall& call) { return RunMove(call, true); }

size_t BezierMoveCommand(CommandCall& call) {
  ArgumentList args;
  size_t cursor = call.cursor;
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  const size_t done = CursorPastStatement(call, cursor);
  Argument name = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  Argument duration = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  // Copied at once, so the points do not depend on the argument buffer while tempo and wait are
  // read from it.
  const std::string points(TakePointList(args));
  Argument tempo = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument wait = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  std::string path;
  if (!PathOf(call, name, path) || !IsIntegerText(Text(duration))) return done;
  StartBezierMoveAction(TextToInt32(Text(duration)), Text(wait), OwnerOf(call), call.block, path, points,
                        Text(tempo));
  return done;
}

// Unlike the moves, this has no integer check on the duration: it goes through ArgumentToInt like
// from, to and soft, and only a failed path stops the command.
size_t DrawTransitionCommand(CommandCall& call) {
  ArgumentList args;
  size_t cursor = call.cursor;
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  const size_t done = CursorPastStatement(call, cursor);
  Argument name = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  Argument duration = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument from = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument to = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument soft = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument tempo = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument rule = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  Argument wait = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  std::string path;
  if (!PathOf(call, name, path)) return done;
  StartTransitionAction(Text(wait), OwnerOf(call), call.block, path, ArgumentToInt(duration), ArgumentToInt(from),
                        ArgumentToInt(to), ArgumentToInt(soft), Text(rule), Text(tempo));
  return done;
}

}  // namespace orv
