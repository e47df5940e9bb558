// The handlers of the create commands that make names, images, windows,
// cameras and processes, and the pixel rules of the images they build.
#pragma once

#include <cstdint>

#include "script/command_table.h"

namespace orv {

struct Image;
struct ImageObject;

size_t CreateNameCommand(CommandCall& call);
size_t CreateAnimationCommand(CommandCall& call);
size_t CreateColorCommand(CommandCall& call);
size_t CreateProcessCommand(CommandCall& call);
size_t CreateTextureCommand(CommandCall& call);
size_t CreateClipTextureCommand(CommandCall& call);
size_t CreateDifferenceTextureCommand(CommandCall& call);
size_t CreateFrameCommand(CommandCall& call);
size_t CreateSurfaceCommand(CommandCall& call);
size_t CreateWindowCommand(CommandCall& call);
size_t CreateCameraCommand(CommandCall& call);
size_t CreateCubeCommand(CommandCall& call);
size_t CreateSoundCommand(CommandCall& call);

// The pixels of source inside the clip rectangle, in a new image object that
// takes the source's format word. Null when the rectangle is not wholly inside
// the source (negative offsets, sizes of 0 or less, sums that overflow).
ImageObject* ClipImageObject(const Image& source, int32_t x, int32_t y, int32_t w, int32_t h);
// Where a is visible and differs from b in colour, a's pixel; elsewhere
// transparent black. Null when the two sizes differ.
ImageObject* DifferenceImageObject(const Image& a, const Image& b);
// The source on a soft border of colour (0xRRGGBB): 8 pixels more on every
// side, format ImageFormatFrame.
ImageObject* FrameImageObject(const Image& source, uint32_t colour);

}  // namespace orv
