// CreateScrollbar: a thumb image sliding along a straight track.
#include <algorithm>
#include <cctype>

#include "compositor/image_object.h"
#include "platform/diagnostics.h"
#include "scene/slider.h"
#include "script/commands_set.h"
#include "script/create_command.h"

namespace orv {

namespace {

// A kind word that reads as "horizontal" to a person but not to the rule
// ("HORIZON" first, upper case, unquoted) makes a vertical scrollbar: said.
void CheckKindWord(std::string_view kind) {
  if (SliderKindOf(kind) == kSliderHorizontal) return;
  std::string upper(kind);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (upper.find("HORIZON") != std::string::npos)
    ReportUnknownKeyword("kind word", kind, "the words that begin with HORIZON (any other is vertical)",
                         "the scrollbar is vertical");
}

}  // namespace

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
  CheckKindWord(kind);
  Argument thumbName = c.Last(ArgQuoted);
  ImageObject* thumb = SourceImageObject(c, thumbName.view(), false);
  if (!thumb) return c.Result();
  if (!c.BuildPath(name) ||
      !CreateScrollbarNode(c.ownerKey(), c.scope(), c.text(), c.path(), priority, x1, y1, x2, y2, start, kind, thumb))
    FreeImageObject(&thumb);
  return c.Result();
}

}  // namespace orv
