// KVA archives and the KVSF container.
//
// At start the engine mounts every KVA archive lying in the working folder and
// from then on serves a path such as "bg/title.png" from the archive whose
// file name begins with its first folder ("bg.kva"), else from any archive
// holding the entry. Entry names and the head of each entry's data are
// scrambled; entries may be zlib streams. The KVSF container wraps one file's
// bytes in a scrambled envelope (save files, loose files).
//
// Every size, count and offset an archive or container gives is checked
// against the bytes present before anything is allocated: a damaged archive is
// not mounted (the others are), a damaged container is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct FileStream;
struct MountedArchive;

constexpr size_t kArchiveHeaderSize = 41;
constexpr size_t kContainerHeaderSize = 16;
// Scrambled bytes of an entry beyond its name length, and of a container whose
// scrambled count is 1.
constexpr int32_t kScrambleSpan = 4096;
// Longest entry name (bytes, without terminator).
constexpr size_t kMaxEntryName = 259;

struct ArchiveEntry {
  std::string name;            // '\' separators, ASCII lower case, relative to the archive's folder
  uint8_t type = 0;
  uint8_t scrambled = 0;       // copied from the archive
  uint8_t compressed = 0;      // copied from the archive
  int32_t descrambleCount = 0; // min(stored size, name length + 4096)
  int32_t descrambleKey = 0;   // low byte used
  int32_t dataOffset = 0;      // relative to the data area
  int32_t storedSize = 0;
  int32_t unpackedSize = 0;
  int32_t dataBase = 0;        // data start + 41
  int32_t nameHash = 0;        // HashEntryName(name)
  const MountedArchive* archive = nullptr;

  int64_t FileOffset() const { return static_cast<int64_t>(dataBase) + dataOffset; }
};

struct MountedArchive {
  int32_t key1 = 0;
  int32_t key2 = 0;
  uint8_t compressed = 0;
  uint8_t scrambled = 0;
  int32_t entryCount = 0;
  int32_t dataStart = 0;
  std::string fileName;  // CP932, as the file system spells it
  std::string diskName;  // UTF-8 name in the game folder, opened relative to it (any path length)
  int64_t fileSize = 0;
  std::vector<ArchiveEntry> entries;
};

// The KVA header fields.
struct ArchiveHeader {
  int32_t version = 0;
  int32_t key1 = 0;
  int32_t key2 = 0;
  uint8_t compressed = 0;
  uint8_t scrambled = 0;
  int32_t entryCount = 0;
  int32_t dataStart = 0;
};

// Reads a 41-byte header; false when it is short or not "KVA" version 1.
bool ParseArchiveHeader(const uint8_t* bytes, size_t length, ArchiveHeader& header);

// Mounts the archives of the working folder (scanned in sorted order). 1 after
// the scan, also when none was found; 0 when archives are already mounted.
// Run before any other thread starts: the mounted set is read-only afterwards.
int MountArchives();
// Forgets every mounted archive (tests, and a fresh mount of another folder).
// The archives are opened relative to the folder MountArchives scanned, held
// open until then, whatever the working folder has become.
void UnmountArchives();
// The archives in mount order.
const std::vector<std::unique_ptr<MountedArchive>>& MountedArchives();

// Reads the index of an archive whose header fields are filled in. The index
// bytes come from the file from offset 41; fileSize bounds every field.
int ReadArchiveIndex(FILE* file, MountedArchive& archive);
// The same over an index already in memory (the bytes after the header).
int ReadArchiveIndexBytes(const uint8_t* index, size_t length, MountedArchive& archive);

// Installs the archive variant when the stream's path names a mounted entry.
int OpenArchiveStream(FileStream& stream);
// The entry with that hash and exactly that name, or null.
const ArchiveEntry* FindArchiveEntry(const MountedArchive& archive, int32_t hash, std::string_view name);

// A path as entries are named: '/' -> '\', ASCII capitals lower-cased unless
// the byte before is above 0x80. This byte rule (not a character walk) is how
// names are stored in archives, so the packer and the lookup share it here.
std::string NormalizeArchiveName(std::string_view path);

int32_t HashEntryName(std::string_view name);
// The key of a file's container and preload lookup, over its base name.
int32_t FileNameKey(std::string_view path);
// The sum of the four bytes of a 32-bit value, modulo 256.
uint8_t WordByteSum(uint32_t value);
// The descramble key of an entry: low byte of (hash + key1 * key2) * unpacked.
uint8_t EntryScrambleKey(int32_t nameHash, int32_t key1, int32_t key2, int32_t unpackedSize);
// The name scramble offset of byte j of entry i.
uint8_t NameScrambleOffset(int32_t key1, int32_t key2, uint32_t entryIndex, uint32_t byteIndex);

// Undoes the data scramble of bytes [position, position + length) of an entry.
void DescrambleEntryBytes(const ArchiveEntry& entry, uint8_t* bytes, size_t length, int64_t position);

// Wraps content in a KVSF container keyed by the low byte of key: every byte
// scrambled, not compressed. False when content is missing or empty.
bool WrapScrambledBuffer(const uint8_t* content, size_t length, int32_t key, std::vector<uint8_t>& container);
// Unwraps a container (the caller's bytes are not changed). False on a wrong
// magic, a damaged header or payload.
bool UnwrapScrambledBuffer(const uint8_t* container, size_t length, int32_t key, std::vector<uint8_t>& content);

// Inflates a whole zlib stream into destination (capacity bytes). False on a
// damaged or truncated stream, or when it yields more than capacity bytes.
// produced (optional) receives the bytes written.
bool InflateMemory(uint8_t* destination, size_t capacity, const uint8_t* source, size_t sourceLength,
                   size_t* produced = nullptr);

// Inflates a whole zlib stream that claims to yield `expected` bytes into out,
// which then holds them followed by `padding` zero bytes. out grows as the
// stream yields, so a false claim costs no memory beyond the real data. False
// on a damaged or truncated stream, and on one that yields more or fewer bytes
// than it claims (out is then cleared).
bool InflateClaimed(const uint8_t* source, size_t sourceLength, size_t expected, size_t padding,
                    std::vector<uint8_t>& out);

}  // namespace orv
