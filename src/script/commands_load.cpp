// LoadImage, LoadClipImage, LoadColor, LoadFile, UnloadFile and LoadKVT. None
// of them suspends the frames.
#include "script/commands_load.h"

#include <memory>

#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/color_text.h"
#include "core/preload_table.h"
#include "core/text_helpers.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "script/commands_create.h"
#include "script/command_dispatch.h"
#include "script/create_command.h"
#include "core/variable_store.h"

namespace orv {

namespace {

// The end of the image load commands: path, then the held-image node. The
// object is freed when either fails.
void FinishLoadCommand(CreateCommand& c, const Argument& name, ImageObject* object) {
  // On success the node keeps the object, so it must not be freed here; the path is built first,
  // and without one no node is tried.
  if (c.BuildPath(name) && LoadImageNode(c.path(), c.ownerKey(), c.scope(), c.text(), object)) return;
  FreeImageObject(&object);
}

}  // namespace

size_t LoadImageCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadImage")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument file = c.Last(ArgQuoted);
  // An empty file name gives null without a load being tried, and the command then ends with no
  // node.
  ImageObject* object = file.empty() ? nullptr : LoadImageObject(file.view());
  if (!object) return c.Result();
  // Reached only once the image has loaded, and before the node is made, so the image counts as
  // seen even if the node then fails.
  MarkImageSeen(file.view());
  FinishLoadCommand(c, name, object);
  return c.Result();
}

size_t LoadClipImageCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadClipImage")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument clip[4];
  for (Argument& a : clip) a = c.Next(ArgPlain);
  Argument file = c.Last(ArgQuoted);
  // All four values are tested before the file is loaded, so a bad rectangle costs no image load.
  for (const Argument& a : clip)
    if (!IsIntegerText(a.view())) return c.Result();
  Image* loaded = file.empty() ? nullptr : LoadImageByName(file.view());
  if (!loaded) return c.Result();
  // Releases the source on every way out from here, including success: the node is given the
  // clipped object, not the source.
  std::unique_ptr<Image, void (*)(Image*)> source(loaded, [](Image* image) { ReleaseImage(&image); });
  if (!c.BuildPath(name)) return c.Result();
  // Offsets below 0, sizes of 0 or less and rectangles reaching outside the
  // source make no node.
  ImageObject* object = ClipImageObject(*source, TextToInt32(clip[0].view()), TextToInt32(clip[1].view()),
                                        TextToInt32(clip[2].view()), TextToInt32(clip[3].view()));
  if (!object) return c.Result();
  // FinishLoadCommand is not used here, because the path was already built before the clipping;
  // the rule is the same, and an object the node did not take is freed.
  if (!LoadImageNode(c.path(), c.ownerKey(), c.scope(), c.text(), object)) FreeImageObject(&object);
  return c.Result();
}

size_t LoadColorCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadColor")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument width = c.Next(ArgPlain), height = c.Next(ArgPlain);
  Argument colourText = c.Last(ArgPlain);
  if (!IsIntegerText(width.view()) || !IsIntegerText(height.view())) return c.Result();
  int32_t colour = 0, alpha = 0;
  // One literal gives both the colour and the alpha; text that cannot be parsed ends the command
  // before an object is made.
  if (!ParseColorLiteral(colourText.view(), &colour, &alpha)) return c.Result();
  ImageObject* object = CreateImageObject(TextToInt32(width.view()), TextToInt32(height.view()),
                                          static_cast<uint32_t>(colour), static_cast<uint32_t>(alpha));
  if (!object) return c.Result();
  FinishLoadCommand(c, name, object);
  return c.Result();
}

size_t LoadFileCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadFile")) return c.Result();
  Argument file = c.Next(ArgQuoted);
  Argument flag = c.Last(ArgPlain);
  // No path is built and no node made: the file goes straight to the preload table, and an empty
  // name is ignored.
  if (!file.empty()) PreloadFile(file.view(), IsTrueWord(flag.view()));
  return c.Result();
}

size_t UnloadFileCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("UnloadFile")) return c.Result();
  Argument file = c.Last(ArgQuoted);
  // Unlike in LoadFile, an empty name is let through, because here it has a meaning of its own.
  UnloadPreloadedFile(file.view());  // no name: every preloaded file
  return c.Result();
}

size_t LoadKvtCommand(CommandCall& call) {
  CommandLockGuard lock;
  // While the lock cannot be had, the cursor is returned unmoved, so the same statement is run
  // again later.
  if (!lock.TryTake()) return call.cursor;
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  return CursorPastStatement(call, end);
}

}  // namespace orv
