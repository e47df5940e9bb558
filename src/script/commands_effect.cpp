/*
 * Reads the arguments of two script statements and hands them to the scene code that builds or
 * attaches layer effects. One command works through CreateCommand, whose Begin must succeed before
 * any argument is read; the other takes the command lock and walks the argument list itself. Both
 * turn the node name into a path first and only then check the effect name, and both return the
 * cursor the script goes on from.
 */
#include "script/commands_effect.h"

#include <string>

#include "core/text_helpers.h"
#include "platform/diagnostics.h"
#include "scene/effects/effect_cores.h"
#include "scene/effects/layer_effect.h"
#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "script/create_command.h"
#include "script/interpreter.h"
#include "script/node_path.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

namespace {

// An effect name it does not know makes the effect do nothing: said.
void CheckEffectName(std::string_view effect) {
  if (LayerEffectIndex(effect) < 0)
    ReportUnknownKeyword("effect", effect, "the layer effects (Plain, Monochrome, Mosaic, Ripple...)",
                         "the effect does nothing");
}

}  // namespace

size_t CreateEffectCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateEffect")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument width = c.Next(ArgPlain), height = c.Next(ArgPlain);
  Argument effect = c.Last(ArgQuoted);
  // Only the sizes are checked here; x and y are passed on as text, whatever they hold.
  if (!IsIntegerText(width.view()) || !IsIntegerText(height.view())) return c.Result();
  if (!c.BuildPath(name)) return c.Result();
  // An unknown name is reported but does not stop the command: the node is still made.
  CheckEffectName(effect.view());
  c.SuspendFramesInBareBlock();
  CreateEffectNode(c.path(), c.ownerKey(), c.scope(), c.text(), priority, x.view(), y.view(), width.view(),
                   height.view(), effect.view());
  return c.Result();
}

size_t DrawEffectCommand(CommandCall& call) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;  // busy: the statement runs again
  size_t end = call.cursor;
  ArgumentList list;
  if (!ExtractArgumentList(call.text, end, list)) return ConsumeFailedStatement(call);
  // Copies each value into a string of its own, because the view would dangle once the temporary
  // Argument is gone.
  auto next = [&](ArgumentMode mode) { return std::string(NextArgument(list, call.block, nullptr, 0, mode).view()); };
  const std::string name = next(ArgQuoted);
  const int32_t duration = ArgumentToInt(NextArgument(list, call.block, nullptr, 0, ArgPlain));
  const std::string effect = next(ArgQuoted);
  const int32_t first = ArgumentToInt(NextArgument(list, call.block, nullptr, 0, ArgPlain));
  const int32_t second = ArgumentToInt(NextArgument(list, call.block, nullptr, 0, ArgPlain));
  const std::string tempo = next(ArgPlain);
  std::string path;
  const std::string_view scope = call.block ? std::string_view(call.block->scope) : std::string_view();
  if (!name.empty() && BuildNodePath(name, path, scope)) {
    CheckEffectName(effect);
    // Without a context the owner is passed as -1.
    const int32_t owner = call.context ? call.context->ownerId.load() : -1;
    DrawEffectOnNodes(owner, path, duration, effect, first, second, tempo);
  }
  return CursorPastStatement(call, end);
}

}  // namespace orv
