// Names under the save folder. Slot folders are named by the slot number in
// at least four digits ("0007", "12345"); the save's own working names begin
// with a dot, so that nothing of the store can ever be taken for a slot:
//   .save-0007.staging  a slot being written, exchanged with 0007 when complete
//   .save-0007.aside    the old 0007 while the exchange is done in two renames
//   .save-0007.deleted  a slot being deleted
//   0007/.pending       files that go outside the slot folder (generated
//                       images, the shared files), moved out after the exchange
#pragma once

#include <string>
#include <string_view>

#include "scene/node_record.h"  // kMaxGeneratedImages

namespace orv {

// The four block files of a slot, in save order, and the magic each heads.
struct SlotBlockFile {
  const char* name;
  const char* magic;
};
inline constexpr SlotBlockFile kSlotBlockFiles[4] = {
    {"script.kvf", "KVSS"}, {"frames.kvf", "KVSD"}, {"bklg.kvf", "KVSB"}, {"val.kvf", "KVSL"}};
inline constexpr const char* kThumbnailFile = "thum.kvf";

// The save folder on disk (UTF-8, resolved), or empty when none is set.
std::string SaveFolderOnDisk();
// "0007".
std::string SlotFolderName(int slot);
// "0007_0003.kvf": a slot's generated image under the images folder.
std::string GeneratedImageFileName(int slot, int index);
// The engine path (CP932, as scripts name it) of a file of a slot folder.
std::string SlotFileEnginePath(int slot, std::string_view file);
// The engine path of a shared file ("val.kvf", "cqst.kvf") of common/.
std::string CommonFileEnginePath(std::string_view file);

std::string StagingFolderName(int slot);
std::string AsideFolderName(int slot);
std::string DeletedFolderName(int slot);
inline constexpr const char* kPendingFolder = ".pending";

}  // namespace orv
