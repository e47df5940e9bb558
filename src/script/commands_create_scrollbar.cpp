// CreateScrollbar: a thumb image sliding along a straight track.
#include "compositor/image_object.h"
#include "scene/slider.h"
#include "script/commands_set.h"
#include "script/create_command.h"

namespace orv {

size_t CreateScrollbarCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateScrollbar")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  const int32_t x1 = ArgumentToInt(c.Next(ArgPlain));
  const int32_t y1 = ArgumentToInt(c.Next(ArgPlain));
  const int32_t x2 = ArgumentToInt(c.Next(ArgPlain));
  const int32_t y2 = ArgumentToInt(c.Next(ArgPlain));
  const int32_t start = ArgumentToInt(c.Next(ArgPlain));
  const std::string kind(c.Next(ArgPlain).view());
  Argument thumbName = c.Last(ArgQuoted);
  ImageObject* thumb = SourceImageObject(c, thumbName.view(), false);
  if (!thumb) return c.Result();
  if (!c.BuildPath(name) ||
      !CreateScrollbarNode(c.ownerKey(), c.scope(), c.text(), c.path(), priority, x1, y1, x2, y2, start, kind, thumb))
    FreeImageObject(&thumb);
  return c.Result();
}

}  // namespace orv
