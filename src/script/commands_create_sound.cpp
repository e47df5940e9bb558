// CreateSound(name, type, file): a sound channel of the type ("BGM", "SE",
// "VOICE" or "SILENT", each optionally followed by digits) for the file, on a
// node at the name. The channel is made first: without one no node is made.
// The frames are not suspended.
#include "media/sound_channel.h"
#include "scene/sound_node.h"
#include "script/commands_create.h"
#include "script/create_command.h"

namespace orv {

size_t CreateSoundCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateSound")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument type = c.Next(ArgPlain);
  Argument file = c.Last(ArgQuoted);
  std::shared_ptr<SoundChannel> channel = CreateSoundChannel(type.view(), file.view());
  if (!channel) return c.Result();
  // A path or node that cannot be made drops the handle, which releases the channel.
  if (c.BuildPath(name)) CreateSoundNode(c.path(), c.ownerKey(), c.scope(), c.text(), std::move(channel));
  return c.Result();
}

}  // namespace orv
