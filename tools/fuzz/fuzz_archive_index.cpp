// Feeds arbitrary bytes to the KVA header and index readers, and descrambles
// every entry an accepted index describes inside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  MountedArchive archive;
  ArchiveHeader header;
  const uint8_t* index = data;
  size_t indexLength = size;
  if (ParseArchiveHeader(data, size, header)) {
    archive.key1 = header.key1;
    archive.key2 = header.key2;
    archive.compressed = header.compressed;
    archive.scrambled = header.scrambled;
    archive.entryCount = header.entryCount;
    archive.dataStart = header.dataStart;
    index = data + kArchiveHeaderSize;
    indexLength = size - kArchiveHeaderSize;
  } else {
    // Not a header: take the bytes as an index of a few entries.
    if (size < 2) return 0;
    archive.entryCount = data[0] % 16;
    archive.compressed = data[1] & 1;
    archive.scrambled = 1;
    archive.key1 = 0x1234567;
    archive.key2 = 0x7654321;
    index = data + 2;
    indexLength = size - 2;
  }
  archive.fileSize = static_cast<int64_t>(size);
  if (!ReadArchiveIndexBytes(index, indexLength, archive)) return 0;
  for (const ArchiveEntry& e : archive.entries) {
    // The index check guarantees the entry lies inside the file.
    std::vector<uint8_t> bytes(data + e.FileOffset(), data + e.FileOffset() + e.storedSize);
    DescrambleEntryBytes(e, bytes.data(), bytes.size(), 0);
    if (e.compressed == 1) {
      std::vector<uint8_t> out(static_cast<size_t>(e.unpackedSize));
      InflateMemory(out.data(), out.size(), bytes.data(), bytes.size());
    }
  }
  return 0;
}
