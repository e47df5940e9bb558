// CreateClipTexture, CreateDifferenceTexture and CreateFrame: image nodes
// whose pictures are built from other images.
#include <cstring>

#include "compositor/blit_image.h"
#include "compositor/image_object.h"
#include "core/color_text.h"
#include "core/point_raster.h"
#include "core/text_helpers.h"
#include "scene/creation_cores.h"
#include "script/commands_create.h"
#include "script/create_command.h"
#include "core/variable_store.h"

namespace orv {

// Copies the pixels, so the result does not depend on the source once this returns.
ImageObject* ClipImageObject(const Image& source, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return nullptr;
  // The sums are made in 64 bits: x = 2147483647 with w = 1 would overflow 32 bits but here is
  // simply too large. For a source 100 wide, x = 90 with w = 10 just fits and w = 11 does not.
  if (int64_t{x} + w > source.stride || int64_t{y} + h > source.rows) return nullptr;
  ImageObject* object = CreateImageObject(w, h, 0, 0);
  if (!object) return nullptr;
  Image& image = *object->image;
  // The copy is the object's own: it never carries the preload table's mark.
  image.format = source.format & ~ImageShared;
  // Goes through the row tables of both images, row y + row to row. The offset x counts whole
  // pixels, while memcpy needs bytes, hence the factor 4.
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(image.rowTable[row], source.rowTable[y + row] + x, static_cast<size_t>(w) * 4);
  return object;
}

// The new image starts as transparent black and only differing pixels are written, so nothing has
// to be cleared.
ImageObject* DifferenceImageObject(const Image& a, const Image& b) {
  if (a.stride != b.stride || a.rows != b.rows) return nullptr;
  ImageObject* object = CreateImageObject(a.stride, a.rows, 0, 0);
  if (!object) return nullptr;
  for (int32_t row = 0; row < a.rows; ++row) {
    const uint32_t* pa = a.rowTable[row];
    const uint32_t* pb = b.rowTable[row];
    uint32_t* out = object->image->rowTable[row];
    // The top byte is alpha and is left out of the comparison. With a = 0xFF102030, b = 0x00102030
    // counts as equal and the output stays clear, while b = 0xFF102031 makes a's pixel go through.
    // Pixels of a with alpha 0 are skipped whatever b holds.
    for (int32_t i = 0; i < a.stride; ++i)
      if ((pa[i] >> 24) != 0 && ((pa[i] ^ pb[i]) & 0xFFFFFF) != 0) out[i] = pa[i];
  }
  return object;
}

// For a source of 100 by 50, a plain block of 108 by 58 is laid at (4, 4) in a result of 116 by
// 66, blurred, and covered by the source at (8, 8).
ImageObject* FrameImageObject(const Image& source, uint32_t colour) {
  // Rejects sizes for which the 32-bit additions below would overflow; the check for 16 covers the
  // additions of 8 too.
  if (int64_t{source.stride} + 16 > INT32_MAX || int64_t{source.rows} + 16 > INT32_MAX) return nullptr;
  Image* blank = CreateBlankImage(source.stride + 8, source.rows + 8, colour, 127);
  if (!blank) return nullptr;
  // Has the border's colour but alpha 0, so the block starts out with a clear margin of 4 pixels
  // around it.
  ImageObject* object = CreateImageObject(source.stride + 16, source.rows + 16, colour, 0);
  if (!object) {
    // blank belongs to this function, so both ways out after its creation have to release it.
    ReleaseImage(&blank);
    return nullptr;
  }
  Image& image = *object->image;
  image.format = ImageFormatFrame;
  BlitImage(&image, blank, 4, 4);
  // A 3x3 blur reaches one pixel further per pass, so four passes carry the soft edge just across
  // the 4-pixel margin.
  for (int pass = 0; pass < 4; ++pass) BoxBlur3x3(image.pixels, image.stride, image.rows);
  // Drawn after the blur, so the picture itself stays sharp.
  BlitImage(&image, &source, 8, 8);
  ReleaseImage(&blank);
  return object;
}

size_t CreateClipTextureCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateClipTexture")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument clip[4];
  for (Argument& a : clip) a = c.Next(ArgPlain);
  Argument file = c.Last(ArgQuoted);
  // All four clip values must be integers before the source is looked up.
  for (const Argument& a : clip)
    if (!IsIntegerText(a.view())) return c.Result();
  // Only has to last until the clip has been copied out of it.
  SourceImage source;
  if (!source.NodeFirst(c, file.view())) return c.Result();
  ImageObject* object = ClipImageObject(*source.get(), TextToInt32(clip[0].view()), TextToInt32(clip[1].view()),
                                        TextToInt32(clip[2].view()), TextToInt32(clip[3].view()));
  if (!object) return c.Result();
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

size_t CreateDifferenceTextureCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateDifferenceTexture")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument fileA = c.Next(ArgQuoted);
  Argument fileB = c.Last(ArgQuoted);
  SourceImage a, b;
  // The second image is not looked up when the first one fails.
  if (!a.FileFirst(c, fileA.view()) || !b.FileFirst(c, fileB.view())) return c.Result();
  ImageObject* object = DifferenceImageObject(*a.get(), *b.get());
  if (!object) return c.Result();
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

size_t CreateFrameCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateFrame")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument colourText = c.Next(ArgQuoted);
  Argument file = c.Last(ArgQuoted);
  int32_t colour = 0;
  // Only the colour is wanted, so no alpha is asked for. A bad colour ends the command before an
  // image is looked up.
  if (!ParseColorLiteral(colourText.view(), &colour, nullptr)) return c.Result();
  SourceImage source;
  if (!source.FileFirst(c, file.view())) return c.Result();
  // Marked before the frame is built, so the mark stays even if building it fails.
  if (source.loaded()) MarkImageSeen(file.view());
  ImageObject* object = FrameImageObject(*source.get(), static_cast<uint32_t>(colour));
  if (!object) return c.Result();
  FinishImageCommand(c, name, object, priority, x.view(), y.view());
  return c.Result();
}

}  // namespace orv
