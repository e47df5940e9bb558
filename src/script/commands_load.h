// The handlers of the load commands (nodes that hold an image, preloaded
// files) and of the mask commands CreateMask and CreateStencil.
#pragma once

#include <cstdint>

#include "script/command_table.h"

namespace orv {

struct Image;
struct ImageObject;

size_t LoadImageCommand(CommandCall& call);
size_t LoadClipImageCommand(CommandCall& call);
size_t LoadColorCommand(CommandCall& call);
size_t LoadFileCommand(CommandCall& call);
size_t UnloadFileCommand(CommandCall& call);
size_t LoadKvtCommand(CommandCall& call);
size_t CreateMaskCommand(CommandCall& call);
size_t CreateStencilCommand(CommandCall& call);

// Turns every pixel of the image into a stencil value from its alpha a:
// mode 255: white where a = 255; 0: white where a = 0; 128: a in all four
// bytes; any other: white where a is neither 0 nor 255; black elsewhere.
void ConvertToStencil(Image& image, int32_t mode);

// Before an image is changed in place: an image owned by the preload table,
// which every later load of its file shares, is copied into a new object that
// replaces *object. Any other image, another node's included, is changed
// where it is, as mask and stencil sources are. False when the copy failed
// (the object is then freed).
bool UnshareImageBeforeChange(ImageObject** object);

}  // namespace orv
