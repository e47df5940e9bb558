#include "core/settings.h"

#include <mutex>

#include "core/file_stream.h"

namespace orv {
namespace {

std::mutex pathMutex;
std::string basePath;
std::string saveFolder;

}  // namespace

int SetBasePath(std::string_view path) {
  if (path.size() >= kMaxPathBytes) return 0;
  std::lock_guard<std::mutex> lock(pathMutex);
  basePath = std::string(path);
  return 1;
}

std::string GetBasePath() {
  std::lock_guard<std::mutex> lock(pathMutex);
  return basePath;
}

std::string GetSaveFolder() {
  std::lock_guard<std::mutex> lock(pathMutex);
  return saveFolder;
}

void SetSaveFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(pathMutex);
  saveFolder = std::string(folder);
}

}  // namespace orv
