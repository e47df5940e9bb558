// The change cores of the set commands and of Request: each takes the scene
// lock and applies one per-node operation to every node the pattern matches
// in the owner's tree. Every core returns 0 for an empty pattern and 1
// otherwise, whether or not anything matched; an owner key of -1 applies
// nothing. A node that lacks what the operation needs is skipped.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct Image;
struct NodeRequest;

// Applies a request to the owner's tree from its first top-level node, under
// the scene lock, with the common rules above (0 for an empty pattern, 1
// otherwise, nothing for owner key -1).
int ApplyChange(std::string_view pattern, int32_t ownerKey, NodeRequest& request);

// Request: the verb goes to each matching node's verb handler (not to its
// children).
int RequestNodes(std::string_view pattern, int32_t ownerKey, std::string_view verb);

// SetAlias: the alias leaves every node that has it, then goes to every
// matching node (cut to 255 bytes on a character boundary).
int SetNodeAlias(std::string_view alias, int32_t ownerKey, std::string_view pattern);

// SetVertex: the pivot of rotation and zoom (keywords or numbers) of the
// node's sprite and of the clip area it owns. Fails for a node with neither.
int SetNodesVertex(std::string_view pattern, int32_t ownerKey, std::string_view originX, std::string_view originY);

// SetImage: each matching node shows (or holds) image instead of its own,
// keeping position, rotation, scales and origin. The first node to take the
// image becomes its owner; an image that another node or the preload table
// owns is copied first. When no node took it, image->owner stays null and the
// caller releases it.
int SetNodesImage(std::string_view pattern, int32_t ownerKey, Image* image);

// SetSurface: the matching nodes with a sprite are drawn weighted by the
// sprite image of the node at otherPath (an "@" alias or a path in the owner's
// tree); no such node takes the weighting away. A node at otherPath without a
// sprite changes nothing.
int SetNodesSurface(std::string_view pattern, int32_t ownerKey, std::string_view otherPath);

// SetComposite: copies image into each matching node's own image at x, y.
// Parts that fall outside the node's image (also left of or above it) are cut.
// Fails for a node when x or y lies at or beyond the node's image's size.
int SetNodesComposite(std::string_view pattern, int32_t ownerKey, int32_t x, int32_t y, const Image* image);

// SetShade and SetTone: each matching node's image is made its own (below),
// then blurred (ApplyImageBlur) or toned (ApplyImageColorFilter) by the code of
// the keyword (FilterKeywordCode); the node is redrawn only when the filter
// took. The Code forms take the code itself (a restored scene).
int SetNodesShade(std::string_view keyword, int32_t ownerKey, std::string_view pattern);
int SetNodesTone(std::string_view keyword, int32_t ownerKey, std::string_view pattern);
int SetNodesShadeCode(int32_t code, int32_t ownerKey, std::string_view pattern);
int SetNodesToneCode(int32_t code, int32_t ownerKey, std::string_view pattern);

// Makes the node's image its own before its pixels change: a sprite image
// that another node, the preload table or no one in particular (a borrowed
// object) holds is replaced by a private copy; a node without a sprite works
// on its held image the same way. Returns the image to change, or null when
// the node has none (or the copy failed). The caller holds the scene lock.
Image* MakeNodeImageOwn(SceneNode& node);

// A private copy of image (pixels and format word, without the preload mark),
// owned by no one yet; null when it cannot be made.
Image* CopyImage(const Image* image);

}  // namespace orv
