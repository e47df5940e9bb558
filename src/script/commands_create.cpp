// CreateName, CreateAnimation, CreateColor, CreateTexture, CreateSurface,
// CreateWindow and CreateCamera.
#include "script/commands_create.h"

#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/color_text.h"
#include "core/text_helpers.h"
#include "scene/creation_cores.h"
#include "scene/name_node.h"
#include "script/create_command.h"
#include "core/variable_store.h"

namespace orv {

// Shows the sequence the handlers here follow: Begin, the arguments in script order with Last for
// the final one, the checks, the work, and c.Result() as the cursor on every exit.
size_t CreateNameCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateName")) return c.Result();
  Argument name = c.Last(ArgQuoted);
  if (c.BuildPath(name)) {
    // Done only once the path is known to be good, and before the node is made.
    c.SuspendFramesInBareBlock();
    CreateNameNode(c.path(), c.ownerKey(), c.scope(), c.text());
  }
  return c.Result();
}

size_t CreateAnimationCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateAnimation")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  // These three arguments are read and dropped so that Last reaches the file name.
  for (int i = 0; i < 3; ++i) c.Next(ArgPlain);
  Argument file = c.Last(ArgQuoted);
  // The image is only loaded and let go again: no node is made.
  ImageObject* object = LoadImageObject(file.view());
  // The result is ignored, since nothing that follows uses the path.
  c.BuildPath(name);
  FreeImageObject(&object);
  return c.Result();
}

size_t CreateColorCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateColor")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  // Declarators in one declaration are evaluated left to right, so x is read before y, as the
  // script orders them.
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument width = c.Next(ArgPlain), height = c.Next(ArgPlain);
  Argument colourText = c.Last(ArgPlain);
  int32_t colour = 0, alpha = 0;
  // The size is checked before anything is allocated, and a width such as "abc" ends the command
  // without a node. The position is not checked here and goes on as text.
  if (!IsIntegerText(width.view()) || !IsIntegerText(height.view())) return c.Result();
  if (!ParseColorLiteral(colourText.view(), &colour, &alpha)) return c.Result();
  ImageObject* object = CreateImageObject(TextToInt32(width.view()), TextToInt32(height.view()),
                                          static_cast<uint32_t>(colour), static_cast<uint32_t>(alpha));
  if (!object) return c.Result();
  // Set before the object is handed on, because the handler does not touch it again after
  // FinishImageCommand.
  object->image->format = ImageFormatColor;
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

// The image argument comes last in the script, so the position is read first and kept until the
// source is found.
size_t CreateTextureCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateTexture")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument image = c.Last(ArgQuoted);
  ImageObject* object = SourceImageObject(c, image.view(), true);
  if (!object) return c.Result();
  // Reached only when the source was found, so a name that gives no image is not marked.
  MarkImageSeen(image.view());
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

size_t CreateSurfaceCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateSurface")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument clear = c.Last(ArgPlain);
  // The size is fixed at 1024 by 576; the script has no arguments for it. The object starts with
  // colour 0 and alpha 0.
  ImageObject* object = CreateImageObject(1024, 576, 0, 0);
  if (!object) return c.Result();
  // A surface that is cleared every frame, or one that keeps what is drawn on it.
  object->image->format = IsTrueWord(clear.view()) ? ImageFormatCanvas : 8;
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

// Makes no image object, so it does not go through FinishImageCommand: the handler builds the path
// and suspends the frames itself.
size_t CreateWindowCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateWindow")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument width = c.Next(ArgPlain), height = c.Next(ArgPlain);
  Argument keep = c.Last(ArgPlain);
  // Only tests the text; width and height are still passed on as text, like the position.
  if (!IsIntegerText(width.view()) || !IsIntegerText(height.view())) return c.Result();
  if (!c.BuildPath(name)) return c.Result();
  c.SuspendFramesInBareBlock();
  CreateWindowNode(c.text(), c.ownerKey(), c.scope(), c.path(), priority, x.view(), y.view(), width.view(),
                   height.view(), keep.view());
  return c.Result();
}

// Reads no priority, unlike the image and window commands.
size_t CreateCameraCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateCamera")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument z = c.Last(ArgPlain);
  // Only z has to be an integer; x and y reach CreateCameraNode as written.
  if (!IsIntegerText(z.view())) return c.Result();
  if (!c.BuildPath(name)) return c.Result();
  c.SuspendFramesInBareBlock();
  CreateCameraNode(c.text(), c.ownerKey(), c.scope(), c.path(), x.view(), y.view(), z.view());
  return c.Result();
}

}  // namespace orv
