/*
 * Builds the buttons of a choice and links them for the keyboard focus. CreateChoice makes the
 * parent node and then its state children under the parent's path, and SetNextFocus ties two named
 * nodes together in one direction. Both turn script names into node paths first; when that fails,
 * no node is made and no neighbour is set.
 */
#include "script/commands_choice.h"

#include <string>

#include "scene/choice_node.h"
#include "scene/focus_neighbour.h"
#include "scene/name_node.h"
#include "scene/node_flags.h"
#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/create_command.h"
#include "script/node_path.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

namespace {

// The state children of a choice, in the order they are made.
constexpr const char* kChoiceStates[] = {"MouseUsual", "MouseOver", "MouseLeave", "MouseClick"};

}  // namespace

size_t CreateChoiceCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateChoice")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  ChoiceParams params;
  for (size_t i = 0; i < params.size(); ++i) {
    // The final duration is read with Last, the ones before it with Next.
    Argument value = i + 1 < params.size() ? c.Next(ArgPlain) : c.Last(ArgPlain);
    // Testing present() keeps a missing argument (-1) apart from an empty one, which is converted
    // like any other text.
    params[i] = value.present() ? ArgumentToInt(value) : -1;
  }
  if (!c.BuildPath(name)) return c.Result();
  c.SuspendFramesInBareBlock();
  const int32_t owner = c.ownerKey();
  // The parent comes first; if it cannot be made, no children are attempted.
  if (!CreateChoiceNode(c.path(), owner, c.scope(), c.text(), params)) return c.Result();
  SetNodesClickable(c.path(), owner);
  for (const char* state : kChoiceStates) {
    const std::string child = std::string(c.path()) + "/" + state;
    // A failed child ends the loop, but the choice and the children made before it are left in
    // place.
    if (!CreateNameNode(child, owner, c.scope(), c.text())) break;
    HideNodes(child, owner);
    SetNodesInheritPosition(child, owner);
  }
  return c.Result();
}

size_t SetNextFocusCommand(CommandCall& call) {
  CommandLockGuard lock;
  // When the lock is busy, the cursor stays put and the statement is run again.
  if (!lock.TryTake()) return call.cursor;
  size_t end = call.cursor;
  ArgumentList args;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  const std::string name(NextArgument(args, call.block, nullptr, 0, ArgQuoted).view());
  const std::string neighbour(NextArgument(args, call.block, nullptr, 0, ArgQuoted).view());
  const std::string direction(NextArgument(args, call.block, nullptr, 0, ArgPlain).view());
  const std::string_view scope = call.block ? std::string_view(call.block->scope) : std::string_view();
  std::string fromPath, toPath;
  // Both names are resolved in the same scope, and both must give a path before the link is set.
  if (BuildNodePath(name, fromPath, scope) && BuildNodePath(neighbour, toPath, scope)) {
    SetFocusNeighbour(direction, call.context ? call.context->ownerId.load() : -1, fromPath, toPath);
  }
  return CursorPastStatement(call, end);
}

}  // namespace orv
