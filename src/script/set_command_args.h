// The argument reading of the set and sound commands: the list of one
// statement read in order without a command text, the node path of the first
// argument and the command lock held for the whole run.
#pragma once

#include <string>
#include <string_view>

#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "script/node_path.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

// The argument list of one statement, read in order without a command text.
class SetArgs {
 public:
  explicit SetArgs(CommandCall& call) : call_(call), end_(call.cursor) {
    ok_ = ExtractArgumentList(call.text, end_, list_);
  }
  bool ok() const { return ok_; }
  std::string Next(ArgumentMode mode = ArgPlain) {
    return std::string(NextArgument(list_, call_.block, nullptr, 0, mode).view());
  }
  std::string_view scope() const {
    return call_.block ? std::string_view(call_.block->scope) : std::string_view();
  }
  // The node path of a name under the block's scope; empty when it cannot be
  // built.
  std::string PathOf(std::string_view name) const {
    std::string path;
    if (name.empty() || !BuildNodePath(name, path, scope())) path.clear();
    return path;
  }
  int32_t owner() const { return call_.context ? call_.context->ownerId.load() : -1; }
  size_t Done() const { return ok_ ? CursorPastStatement(call_, end_) : ConsumeFailedStatement(call_); }

 private:
  CommandCall& call_;
  size_t end_;
  ArgumentList list_;
  bool ok_ = false;
};

// Runs body(args, path) under the command lock with the path of the first
// argument; an empty path ends the command.
template <class Body>
size_t RunSetCommand(CommandCall& call, Body body) {
  CommandLockGuard lock;
  if (!lock.TryTake()) return call.cursor;
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string path = args.PathOf(args.Next(ArgQuoted));
  if (!path.empty()) body(args, path);
  return args.Done();
}

}  // namespace orv
