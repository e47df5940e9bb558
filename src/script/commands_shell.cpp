/*
 * Passes a System statement on to the shell opener when its command carries the right prefix.
 */
#include "script/commands_shell.h"

#include <string>

#include "core/shell_targets.h"
#include "script/set_command_args.h"

namespace orv {

size_t SystemCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string command = args.Next(ArgQuoted);
  const std::string label = args.Next(ArgQuoted);
  const std::string path = args.Next(ArgQuoted);
  constexpr std::string_view kOpen = "OPEN:";
  // The match is case-sensitive, and "OPEN:a.txt" hands on "a.txt".
  if (std::string_view(command).starts_with(kOpen))
    OpenShellTarget(std::string_view(command).substr(kOpen.size()), label, path);
  return args.Done();
}

}  // namespace orv
