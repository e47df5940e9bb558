// Drawing and dirty marking of scene nodes.
#pragma once

namespace orv {

struct SceneNode;
struct Image;
struct TransitionMask;

// The default draw routine of a node's sprite: the banded blend, weighted by
// the mask canvas the node inherits; with a mask, through the sprite's
// transition-mask kernel at any opacity. 1 without an image, else the blit's
// result.
int DrawNodeSprite(SceneNode& node, const TransitionMask* mask);

// Draw slot of image and text nodes: 0 when not drawn (hidden by the hide flag
// or not yet shown).
int DrawImageSlot(SceneNode& node);
// Draw slot of mask nodes: rebuilds the node's canvas; returns 1.
int ComposeCanvasSlot(SceneNode& node);
// Enter hook of image, text and movie nodes: chooses the draw slot.
int ChooseDrawSlot(SceneNode& node);
// The mask picture of the nearest mask node above the node (the canvas the
// kernels weight its drawing by), or null when no mask node is above it.
const Image* InheritedCanvasImage(const SceneNode& node);
// Adds the node's area to the dirty rectangle.
void MarkNodeDirty(SceneNode& node);

}  // namespace orv
