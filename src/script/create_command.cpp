/*
 * Runs the shared steps of a create command and finds the pixels it draws from. A handler calls
 * Begin, reads its arguments, which also build the command text, then builds the path and passes
 * both to the node core. Result ends every run, including one that Begin refused, and picks the
 * cursor from the flags Begin left. Image sources are looked up under the same scope and owner key
 * as the command.
 */
#include "script/create_command.h"

#include "compositor/image.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "scene/find_image.h"
#include "scene/creation_cores.h"
#include "script/node_path.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/script_context.h"

namespace orv {

bool CreateCommand::Begin(std::string_view name) {
  if (!lock_.TryTake()) {
    busy_ = true;
    return false;
  }
  // Parsing advances end_, not the call's cursor, so the statement's start is still known to
  // Result.
  end_ = call_.cursor;
  if (!ExtractArgumentList(call_.text, end_, args_)) {
    failed_ = true;
    return false;
  }
  text_.Start(name);
  return true;
}

bool CreateCommand::BuildPath(const Argument& name) {
  // Arguments append to the text as they are read, so call this after the last one; an earlier
  // check would miss a later overflow.
  if (!text_.ok()) return false;
  return BuildNodePath(name.view(), path_, scope());
}

void CreateCommand::SuspendFramesInBareBlock() const {
  if (call_.block && call_.block->kind == BlockKind::kBare) scene_hooks::SuspendFrames(0);
}

size_t CreateCommand::Result() {
  lock_.Release();
  // Tested first because a busy Begin returns before end_ is set, leaving it 0.
  if (busy_) return call_.cursor;
  if (failed_) return ConsumeFailedStatement(call_);
  return CursorPastStatement(call_, end_);
}

std::string_view CreateCommand::scope() const {
  return call_.block ? std::string_view(call_.block->scope) : std::string_view();
}

int32_t CreateCommand::ownerKey() const { return call_.context ? call_.context->ownerId.load() : -1; }

SourceImage::~SourceImage() {
  // Only a file image is released; a borrowed one still belongs to its node.
  if (loaded_ && image_) ReleaseImage(&image_);
}

bool SourceImage::FromNode(const CreateCommand& command, std::string_view name) {
  image_ = FindImageByPath(name, command.scope(), command.ownerKey());
  loaded_ = false;
  return image_ != nullptr;
}

bool SourceImage::FromFile(std::string_view name) {
  image_ = name.empty() ? nullptr : LoadImageByName(name);
  loaded_ = image_ != nullptr;
  return loaded_;
}

bool SourceImage::NodeFirst(const CreateCommand& command, std::string_view name) {
  // The second node lookup finds a node that appeared while the file was being tried.
  return FromNode(command, name) || FromFile(name) || FromNode(command, name);
}

bool SourceImage::FileFirst(const CreateCommand& command, std::string_view name) {
  return FromFile(name) || FromNode(command, name);
}

ImageObject* SourceImageObject(const CreateCommand& command, std::string_view name, bool nodeFirst) {
  auto fromNode = [&]() -> ImageObject* {
    Image* held = FindImageByPath(name, command.scope(), command.ownerKey());
    return held ? CreateImageObjectFromImage(held) : nullptr;
  };
  if (name.empty()) return nullptr;
  ImageObject* object = nullptr;
  if (nodeFirst) {
    object = fromNode();
    if (!object) object = LoadImageObject(name);
    if (!object) object = fromNode();
  } else {
    object = LoadImageObject(name);
    if (!object) object = fromNode();
  }
  return object;
}

void FinishImageCommand(CreateCommand& c, const Argument& name, ImageObject* object, int32_t priority,
                        std::string_view x, std::string_view y) {
  if (c.BuildPath(name)) {
    c.SuspendFramesInBareBlock();
    // Success must return here, since the node now owns the object and the free below would
    // destroy it.
    if (CreateImageNode(object, c.ownerKey(), c.scope(), c.text(), c.path(), priority, x, y)) return;
  }
  FreeImageObject(&object);
}

}  // namespace orv
