// The archive packer's library: builds KVA archives and KVSF containers with
// the engine's own scramble table, hash seeds and name rules, and lists
// archives through the engine's own index reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::kvapack {

struct PackOptions {
  bool compress = false;  // every entry a zlib stream
  bool scramble = true;   // names and the head of every entry scrambled
  int32_t key1 = 0x2F6B1D43;
  int32_t key2 = 0x61C88647;
};

// One file to pack: its name relative to the archive's folder (CP932, '/' or
// '\' separators; stored normalised) and its bytes.
struct PackEntry {
  std::string name;
  std::vector<uint8_t> data;
};

// The bytes of an archive holding the entries in the given order. False (with
// a message) for a name that is empty, too long, or the same as another one
// once normalised.
bool BuildArchive(const std::vector<PackEntry>& entries, const PackOptions& options, std::vector<uint8_t>& archive,
                  std::string* error = nullptr);

// Every file below a folder (recursively, sorted), named relative to it with
// its UTF-8 disk name converted to CP932.
bool CollectFolder(const std::string& utf8Folder, std::vector<PackEntry>& entries, std::string* error = nullptr);

// Packs a folder into an archive file.
bool PackFolder(const std::string& utf8Folder, const std::string& utf8Archive, const PackOptions& options,
                std::string* error = nullptr);

// The key a file's container uses: FileNameKey of its base name (CP932).
int32_t ContainerKeyFor(const std::string& utf8Path);

// Wraps a file in a KVSF container keyed by keyName's base name (the output's
// name when keyName is empty), and the inverse.
bool WrapFile(const std::string& utf8Input, const std::string& utf8Output, const std::string& keyName = "",
              std::string* error = nullptr);
bool UnwrapFile(const std::string& utf8Input, const std::string& utf8Output, const std::string& keyName = "",
                std::string* error = nullptr);

struct ListedEntry {
  std::string name;  // CP932, as stored (after unscrambling)
  int32_t offset = 0;
  int32_t storedSize = 0;
  int32_t unpackedSize = 0;
};
// Reads an archive's header and index; false when it is no readable archive.
bool ListArchive(const std::string& utf8Archive, std::vector<ListedEntry>& entries, bool* compressed = nullptr,
                 bool* scrambled = nullptr, std::string* error = nullptr);

bool ReadFile(const std::string& utf8Path, std::vector<uint8_t>& bytes);
bool WriteFile(const std::string& utf8Path, const std::vector<uint8_t>& bytes);

}  // namespace orv::kvapack
