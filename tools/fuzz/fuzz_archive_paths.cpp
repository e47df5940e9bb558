// Mounts an archive made of the input's bytes in a scratch game folder and
// reads it the ways the engine does: the paths of its entries and one path
// from the input, opened, read whole, and read in pieces with seeks chosen by
// the input. Reads must stay inside their entry and report what they copied.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file_stream.h"

namespace {

// A folder of its own as the working folder, made once.
bool EnterScratchFolder() {
  char folder[] = "/tmp/orv-fuzz-archive-XXXXXX";
  return ::mkdtemp(folder) && ::chdir(folder) == 0;
}

void WriteArchive(const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen("a.kva", "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Exercise(const std::string& path, const std::vector<uint8_t>& ops) {
  using namespace orv;
  FileStream s;
  if (!OpenFileStream(s, path)) return;
  if (s.Open() && s.archiveEntry) {
    const int64_t stored = s.archiveEntry->storedSize;
    std::vector<uint8_t> buffer(4096);
    for (size_t i = 0; i + 2 < ops.size(); i += 3) {
      const int32_t amount = ops[i + 1] << 4 | ops[i + 2];
      switch (ops[i] % 4) {
        case 0: {
          const int32_t before = s.Tell();
          const size_t itemSize = 1 + ops[i] / 4 % 4;
          const size_t got = s.Read(buffer.data(), itemSize, static_cast<size_t>(amount) / itemSize);
          if (got * itemSize > buffer.size()) std::abort();
          if (got && (before < 0 || before + static_cast<int64_t>(got * itemSize) > stored)) std::abort();
          break;
        }
        case 1: s.Seek(amount - 2048, ops[i] / 4 % 3); break;
        case 2: s.Tell(); break;
        case 3: s.Seek(0, 0); break;
      }
    }
  }
  FileStream whole;
  if (OpenFileStream(whole, path) && whole.ReadAll()) {
    if (whole.size < 0 || static_cast<size_t>(whole.size) > whole.data.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = EnterScratchFolder();
  if (!entered) std::abort();
  FuzzedDataProvider input(data, size);
  const std::vector<uint8_t> ops = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 48));
  const std::string path = input.ConsumeRandomLengthString(300);
  WriteArchive(input.ConsumeRemainingBytes<uint8_t>());
  orv::UnmountArchives();
  orv::MountArchives();
  std::vector<std::string> paths = {path};
  for (const auto& archive : orv::MountedArchives())
    for (size_t i = 0; i < archive->entries.size() && i < 8; ++i) paths.push_back("a/" + archive->entries[i].name);
  for (const std::string& p : paths) Exercise(p, ops);
  orv::UnmountArchives();
  return 0;
}
