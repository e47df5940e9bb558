// CreateMask and CreateStencil: mask nodes whose canvas weights the drawing of
// their descendants.
#include <cstring>

#include "compositor/image_object.h"
#include "media/movie_texture.h"
#include "scene/creation_cores.h"
#include "scene/mask_node.h"
#include "core/scene_lock.h"
#include "script/commands_load.h"
#include "script/create_command.h"

namespace orv {

namespace {

constexpr uint32_t kFull = 0xFFFFFFFFu;
constexpr int32_t kMaskMovieVolume = 1000;

// The node core shared by both commands: path, frames, mask node. The object
// is freed when the path or the core fails.
void FinishMaskCommand(CreateCommand& c, const Argument& name, ImageObject* object, int32_t priority,
                       const Argument& x, const Argument& y, const Argument& keep, int32_t value) {
  if (c.BuildPath(name)) {
    c.SuspendFramesInBareBlock();
    if (CreateMaskNode(c.text(), c.ownerKey(), c.scope(), c.path(), priority, x.view(), y.view(), object,
                       keep.view(), value))
      return;
  }
  FreeImageObject(&object);
}

}  // namespace

void ConvertToStencil(Image& image, int32_t mode) {
  for (int32_t r = 0; r < image.rows; ++r) {
    uint32_t* row = image.rowTable[r];
    for (int32_t i = 0; i < image.stride; ++i) {
      const uint32_t a = row[i] >> 24;
      switch (mode) {
        case 255: row[i] = a == 255 ? kFull : 0; break;
        case 0: row[i] = a == 0 ? kFull : 0; break;
        case 128: row[i] = a * 0x01010101u; break;
        default: row[i] = (a != 0 && a != 255) ? kFull : 0; break;
      }
    }
  }
}

bool UnshareImageBeforeChange(ImageObject** slot) {
  ImageObject* object = *slot;
  Image* source = object->image;
  if (!(source->format & ImageShared)) return true;
  ImageObject* copy = CreateImageObject(source->stride, source->rows, 0, 0);
  if (copy) {
    copy->image->format = source->format & ~ImageShared;
    copy->image->width = source->width;
    copy->image->height = source->height;
    for (int32_t r = 0; r < source->rows; ++r)
      std::memcpy(copy->image->rowTable[r], source->rowTable[r], static_cast<size_t>(source->stride) * 4);
    InitGeometry(source->width, source->height, copy->geometry);
  }
  FreeImageObject(slot);
  *slot = copy;
  return copy != nullptr;
}

size_t CreateMaskCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateMask")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument source = c.Next(ArgQuoted);
  Argument keep = c.Last(ArgPlain);
  // The file as an image, then the image of a node, then the file as a movie.
  ImageObject* object = SourceImageObject(c, source.view(), false);
  if (!object) {
    if (!c.BuildPath(name)) return c.Result();
    std::shared_ptr<MovieTexture> movie = OpenMovieTexture(source.view(), 0, 0, kMaskMovieVolume);
    if (!movie) return c.Result();
    c.SuspendFramesInBareBlock();
    CreateMovieMaskNode(c.text(), c.ownerKey(), c.scope(), c.path(), priority, x.view(), y.view(), std::move(movie),
                        keep.view(), 0);
    return c.Result();
  }
  if (!UnshareImageBeforeChange(&object)) return c.Result();
  FinishMaskCommand(c, name, object, priority, x, y, keep, 0);
  return c.Result();
}

size_t CreateStencilCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateStencil")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  const int32_t mode = ArgumentToInt(c.Next(ArgPlain));
  Argument source = c.Next(ArgQuoted);
  Argument keep = c.Last(ArgPlain);
  ImageObject* object = SourceImageObject(c, source.view(), false);
  // Another node's picture becomes the stencil too; a preloaded one, which
  // later loads of its file share, is converted in a copy.
  if (!object || !UnshareImageBeforeChange(&object)) return c.Result();
  {
    // The frame thread may be drawing the source node.
    SceneLockGuard lock;
    ConvertToStencil(*object->image, mode);
  }
  FinishMaskCommand(c, name, object, priority, x, y, keep, 1);
  return c.Result();
}

}  // namespace orv
