// Delete, the timed-action commands and Draw.
#include "script/commands_action.h"

#include <string>

#include "core/engine_state.h"
#include "scene/node_request.h"
#include "scene/timed_actions.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/node_path.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

namespace {

// The argument list of one action command, read in order.
struct ActionArgs {
  // Held by reference, so this reader must not outlive the handler's call.
  CommandCall& call;
  ArgumentList list;
  // Where the argument list stopped; Done uses it only when ok is true.
  size_t end = 0;
  bool ok = false;

  // Extracts the whole list at once. Handlers test ok before the first read and leave through Done
  // when it is false.
  explicit ActionArgs(CommandCall& c) : call(c) {
    end = c.cursor;
    ok = ExtractArgumentList(c.text, end, list);
  }
  std::string_view Next(ArgumentMode mode = ArgPlain) {
    return NextArgument(list, call.block, nullptr, 0, mode).view();
  }
  // Each read uses up one argument, so the order of reads in a handler is the order of arguments
  // in the script.
  int32_t NextNumber() { return ArgumentToInt(NextArgument(list, call.block, nullptr, 0, ArgPlain)); }
  // The node path of the name argument; empty when it cannot be built.
  std::string NextPath() {
    std::string_view name = Next(ArgQuoted);
    std::string path;
    std::string_view scope = call.block ? std::string_view(call.block->scope) : std::string_view();
    // A failed build may leave something in path, so it is cleared: an empty string is the one
    // sign of failure that the handlers test.
    if (name.empty() || !BuildNodePath(name, path, scope)) path.clear();
    return path;
  }
  // Computes the cursor for both outcomes, so a handler can return it on every exit.
  size_t Done() const { return ok ? CursorPastStatement(call, end) : ConsumeFailedStatement(call); }
};

// Without a context the owner is -1.
int32_t OwnerOf(const CommandCall& call) { return call.context ? call.context->ownerId.load() : -1; }

}  // namespace

size_t DeleteCommand(CommandCall& call) {
  ActionArgs args(call);
  if (!args.ok) return args.Done();
  std::string path = args.NextPath();
  if (!path.empty()) DeleteNodesByPath(OwnerOf(call), path);
  return args.Done();
}

// The script gives the wait argument last, but StartFadeAction takes it first. C++ does not fix
// the order in which call arguments are evaluated, so each read goes into its own local
// beforehand; the other timed actions do the same.
size_t FadeCommand(CommandCall& call) {
  ActionArgs args(call);
  if (!args.ok) return args.Done();
  std::string path = args.NextPath();
  int32_t duration = args.NextNumber();
  std::string opacity(args.Next());
  std::string tempo(args.Next());
  std::string wait(args.Next());
  if (!path.empty()) StartFadeAction(wait, OwnerOf(call), call.block, path, duration, opacity, tempo);
  return args.Done();
}

// Only the duration becomes a number here; x and y go on as text for StartZoomAction to interpret.
size_t ZoomCommand(CommandCall& call) {
  ActionArgs args(call);
  if (!args.ok) return args.Done();
  std::string path = args.NextPath();
  int32_t duration = args.NextNumber();
  std::string x(args.Next());
  std::string y(args.Next());
  std::string tempo(args.Next());
  std::string wait(args.Next());
  if (!path.empty()) StartZoomAction(wait, OwnerOf(call), call.block, path, duration, x, y, tempo);
  return args.Done();
}

size_t RotateCommand(CommandCall& call) {
  ActionArgs args(call);
  if (!args.ok) return args.Done();
  std::string path = args.NextPath();
  int32_t duration = args.NextNumber();
  std::string x(args.Next());
  std::string y(args.Next());
  std::string z(args.Next());
  std::string tempo(args.Next());
  std::string wait(args.Next());
  if (!path.empty()) StartRotateAction(wait, OwnerOf(call), call.block, path, duration, x, y, z, tempo);
  return args.Done();
}

// Unlike the targets of Fade, Zoom and Rotate, the four offsets and the frequency are converted to
// numbers here.
size_t ShakeCommand(CommandCall& call) {
  ActionArgs args(call);
  if (!args.ok) return args.Done();
  std::string path = args.NextPath();
  int32_t duration = args.NextNumber();
  int32_t fromX = args.NextNumber();
  int32_t fromY = args.NextNumber();
  int32_t toX = args.NextNumber();
  int32_t toY = args.NextNumber();
  int32_t frequency = args.NextNumber();
  std::string tempo(args.Next());
  std::string wait(args.Next());
  // An empty path starts no action, yet the statement still counts as done and the script moves
  // on.
  if (!path.empty())
    StartShakeAction(wait, OwnerOf(call), call.block, path, duration, fromX, fromY, toX, toY, frequency, tempo);
  return args.Done();
}

// Reads no arguments, so the statement is skipped from its name without extracting a list.
size_t DrawCommand(CommandCall& call) {
  scene_hooks::MarkScreenDirty();
  // The calls with 1 and 0 bracket the wait and must stay paired. Without a block both are left
  // out, but the wait still takes place.
  if (call.block) PrepareFramesForWait(1, *call.block);
  WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 4);
  if (call.block) PrepareFramesForWait(0, *call.block);
  return SkipStatement(call.text, call.cursor);
}

}  // namespace orv
