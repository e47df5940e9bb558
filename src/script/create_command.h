// The frame every create command runs in: the command lock for the whole run,
// the argument list, the CommandText built from the arguments as they are
// read, the node path, the frame suspension of bare brace blocks, and the
// image sources (a node's held image or a file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/command_table.h"

namespace orv {

struct Image;
struct ImageObject;

class CreateCommand {
 public:
  explicit CreateCommand(CommandCall& call) : call_(call) {}

  // Takes the command lock, reads the argument list and starts the text.
  // False when the handler must return Result() at once: the lock was busy
  // (the statement is run again) or the list could not be read (consumed).
  bool Begin(std::string_view name);
  // The next argument; the last one of the command's row closes the text.
  Argument Next(ArgumentMode mode) { return NextArgument(args_, call_.block, &text_, ',', mode); }
  Argument Last(ArgumentMode mode) { return NextArgument(args_, call_.block, &text_, ')', mode); }

  // Builds the node path of the name under the block's scope; false when the
  // name is empty, the path does not fit or the text overflowed.
  bool BuildPath(const Argument& name);
  // Suspends the frames when the block is a bare brace block.
  void SuspendFramesInBareBlock() const;

  // The cursor to return: unchanged when the lock was busy, else past the
  // statement. Releases the command lock.
  size_t Result();

  std::string_view path() const { return path_; }
  std::string_view text() const { return text_.view(); }
  std::string_view scope() const;
  int32_t ownerKey() const;
  CommandCall& call() { return call_; }
  CommandLockGuard& lock() { return lock_; }

 private:
  CommandCall& call_;
  CommandLockGuard lock_;
  ArgumentList args_;
  CommandText text_;
  std::string path_;
  size_t end_ = 0;
  bool busy_ = false;
  bool failed_ = false;
};

// An image taken as a source of pixels: either another node's held image
// (borrowed) or one loaded from a file (released with the source).
class SourceImage {
 public:
  SourceImage() = default;
  ~SourceImage();
  SourceImage(const SourceImage&) = delete;
  SourceImage& operator=(const SourceImage&) = delete;

  // The node's image first, then the file. False when neither exists.
  bool NodeFirst(const CreateCommand& command, std::string_view name);
  // The file first, then the node's image.
  bool FileFirst(const CreateCommand& command, std::string_view name);

  Image* get() const { return image_; }
  bool loaded() const { return loaded_; }

 private:
  bool FromNode(const CreateCommand& command, std::string_view name);
  bool FromFile(std::string_view name);
  Image* image_ = nullptr;
  bool loaded_ = false;
};

// The end of every image command: builds the path, suspends the frames in a
// bare brace block and hands the object to the image core. The object is freed
// when the path or the core fails; on success the node owns it.
void FinishImageCommand(CreateCommand& command, const Argument& name, ImageObject* object, int32_t priority,
                        std::string_view x, std::string_view y);

// An image object over a node's held image (not owning it), else the file
// loaded as an image object; node first or file first. Null when neither.
ImageObject* SourceImageObject(const CreateCommand& command, std::string_view name, bool nodeFirst);

}  // namespace orv
