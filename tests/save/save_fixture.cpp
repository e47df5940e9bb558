#include "save_fixture.h"

#include <filesystem>

#include "core/file_stream.h"

namespace orv::test {

namespace {
const std::function<void()>* gSaveWork = nullptr;
}  // namespace

int32_t SaveFolderTest::RunSaveWork(int32_t) {
  if (gSaveWork) (*gSaveWork)();
  return 1;
}

bool SaveFolderTest::InSaveStatement(const std::function<void()>& work) {
  // The variable store's lock orders the work after what the test set before
  // and before what the test reads once the script clears the request.
  gSaveWork = &work;
  SetVariableNumber("$save_go", 1);
  const bool done = WaitForNumber("$save_go", 0);
  gSaveWork = nullptr;
  return done;
}

std::map<std::string, std::string> SaveFolderTest::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), dir.path()).string()] = ReadFileBytes(e.path().string());
  return files;
}

std::vector<uint8_t> SaveFolderTest::Block(const std::string& relative) const {
  FileStream stream;
  if (!OpenFileStream(stream, dir.path() + "/" + relative) || !stream.ReadAll()) return {};
  return std::vector<uint8_t>(stream.Bytes(), stream.Bytes() + stream.size);
}

}  // namespace orv::test
