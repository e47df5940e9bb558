/*
 * Mounts KVA archives and serves their entries through FileStream, and holds the KVSF and zlib
 * routines this rests on. MountArchives parses each header and index into archiveSet;
 * OpenArchiveStream later finds an entry there, gives the stream a file handle of its own at the
 * entry's first byte and installs kArchiveOps. From then on the stream works on stored bytes,
 * except that ReadAll also inflates. Streams and entries hold plain pointers into archiveSet, so
 * streams must be closed before UnmountArchives. The container and inflate functions use none of
 * this shared state.
 */
#include "core/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/disk_path.h"
#include "core/file_failure.h"
#include "core/file_stream.h"
#include "core/scramble_table.h"
#include "platform/byte_reader.h"
#include "platform/cp932.h"

namespace orv {
namespace {

// Held by pointer so that a MountedArchive keeps its address while the vector grows;
// ArchiveEntry::archive points back to it.
std::vector<std::unique_ptr<MountedArchive>> archiveSet;
// -1 while not open. It stays open after mounting because OpenArchiveStream opens archives
// relative to it.
int archiveFolder = -1;  // the game folder the archives lie in

// The shortest index record: length word, no name, type, four words.
constexpr size_t kMinIndexRecord = 4 + 1 + 4 * 4;
// The largest growth zlib can give (a deflate stream inflates at most ~1032:1).
constexpr uint64_t kMaxInflateRatio = 1032;

// Bounds a claimed unpacked size before it is believed: 100 packed bytes may claim at most 100 *
// 1032 + 64 = 103264 bytes, or kMaxStreamBytes if that is lower.
uint64_t InflateCap(uint64_t packed) {
  uint64_t cap = packed * kMaxInflateRatio + 64;
  return cap < kMaxStreamBytes ? cap : kMaxStreamBytes;
}

// Computes (seed - byte sum) * length in wrapping unsigned arithmetic. Byte order has no
// influence, so "ab" and "ba" collide, and empty text gives 0; a match must be confirmed by
// comparing names.
int32_t Hash(std::string_view text, uint32_t seed) {
  uint32_t sum = 0;
  for (char c : text) sum += static_cast<uint8_t>(c);
  return static_cast<int32_t>((seed - sum) * static_cast<uint32_t>(text.size()));
}

// ---- archive variant of FileStream ----

int64_t EntryStart(const FileStream& s) { return s.archiveEntry->FileOffset(); }

// For an entry with compressed 1 this is the size ReadAll delivers. Read, Seek and Tell count
// stored bytes, so the two scales must not be mixed.
int ArchiveStream_Size(FileStream& s) {
  if (!s.archiveEntry) return 0;
  s.size = s.archiveEntry->compressed ? s.archiveEntry->unpackedSize : s.archiveEntry->storedSize;
  return 1;
}

// Names the archive of a damaged entry as the cause of a failed read.
int DamagedEntry(const ArchiveEntry& e) {
  NoteFileFailure("its entry in the archive \"" + Cp932ToUtf8(e.archive->fileName) + "\" is damaged");
  return 0;
}

int ArchiveStream_ReadAll(FileStream& s) {
  const ArchiveEntry* e = s.archiveEntry;
  if (!e || !s.file) return 0;
  size_t stored = static_cast<size_t>(e->storedSize);
  std::vector<uint8_t> packed = AllocateDataBlock(stored);
  if (std::fseek(s.file, static_cast<long>(EntryStart(s)), SEEK_SET) != 0) return DamagedEntry(*e);
  if (stored && std::fread(packed.data(), 1, stored, s.file) != stored) return DamagedEntry(*e);
  // The scramble lies over the stored bytes, so it has to come off before inflating.
  if (e->scrambled == 1) DescrambleEntryBytes(*e, packed.data(), stored, 0);
  if (e->compressed != 1) {
    s.data = std::move(packed);
    s.size = e->storedSize;
    return 1;
  }
  size_t unpacked = static_cast<size_t>(e->unpackedSize);
  std::vector<uint8_t> block;
  // The difference between DataBlockSize and the unpacked size is passed as zero padding, so the
  // block has the full block size while s.size keeps the true length.
  if (!InflateClaimed(packed.data(), stored, unpacked, DataBlockSize(unpacked) - unpacked, block))
    return DamagedEntry(*e);
  s.data = std::move(block);
  s.size = e->unpackedSize;
  return 1;
}

// The result is relative to the entry and can be negative, because Seek accepts positions before
// its start. A caller can't tell -1 as a position from -1 as a failure; Read treats both as
// nothing to read.
int32_t ArchiveStream_Tell(FileStream& s) {
  if (!s.file || !s.archiveEntry) return -1;
  long pos = std::ftell(s.file);
  if (pos < 0) return -1;
  int64_t rel = pos - EntryStart(s);
  return (rel < INT32_MIN || rel > INT32_MAX) ? -1 : static_cast<int32_t>(rel);
}

// Reads the stored bytes of the entry; never beyond its end nor before its start.
size_t ArchiveStream_Read(FileStream& s, void* buffer, size_t itemSize, size_t itemCount) {
  const ArchiveEntry* e = s.archiveEntry;
  if (!e || !s.file || !buffer || itemSize == 0) return 0;
  int32_t pos = ArchiveStream_Tell(s);
  if (pos < 0 || pos >= e->storedSize) return 0;
  size_t left = static_cast<size_t>(e->storedSize - pos);
  size_t want;
  // A product that overflows is handled like a request that is too large: both are cut to the
  // bytes left.
  if (__builtin_mul_overflow(itemSize, itemCount, &want) || want > left) want = left;
  size_t got = std::fread(buffer, 1, want, s.file);
  // The scramble depends on the position within the entry, so pos must be the one taken before
  // fread moved the file.
  if (e->scrambled == 1 && pos < e->descrambleCount)
    DescrambleEntryBytes(*e, static_cast<uint8_t*>(buffer), got, pos);
  // Counts whole items, though a trailing part is also consumed. With 10 bytes left, three items
  // of 4 bytes read 10 bytes and return 2.
  return got / itemSize;
}

size_t ArchiveStream_Write(FileStream&, const void*, size_t, size_t) { return 0; }

// Positions outside the entry are accepted here and refused by Read. Returns 0 on success and -1
// on failure, like fseek.
int ArchiveStream_Seek(FileStream& s, int32_t offset, int whence) {
  if (!s.file || !s.archiveEntry) return -1;
  int64_t target;
  switch (whence) {
    case 0: target = EntryStart(s) + offset; break;
    case 1: {
      long cur = std::ftell(s.file);
      if (cur < 0) return -1;
      target = cur + static_cast<int64_t>(offset);
      break;
    }
    // The offset counts backwards from the end, unlike fseek: with 100 stored bytes, offset 10
    // lands on byte 90.
    case 2: target = EntryStart(s) + s.archiveEntry->storedSize - offset; break;
    default: return -1;
  }
  if (target < 0 || target > LONG_MAX) return -1;
  return std::fseek(s.file, static_cast<long>(target), SEEK_SET) == 0 ? 0 : -1;
}

// Closes the stream's own handle; the entry stays with archiveSet. A second call finds no file and
// returns -1.
int ArchiveStream_Close(FileStream& s) {
  s.archiveEntry = nullptr;
  if (!s.file) return -1;
  int r = std::fclose(s.file);
  s.file = nullptr;
  return r == 0 ? 0 : -1;
}

int ArchiveNoFile(FileStream&) { return 0; }

// Filled by position, so the order must match the members of FileStreamOps.
const FileStreamOps kArchiveOps = {ArchiveStream_Size, ArchiveStream_ReadAll, ArchiveStream_Read,
                                   ArchiveStream_Write, ArchiveStream_Seek,    ArchiveStream_Tell,
                                   ArchiveStream_Close, ArchiveNoFile,         ArchiveNoFile};

}  // namespace

uint8_t WordByteSum(uint32_t value) {
  return static_cast<uint8_t>((value & 0xFF) + (value >> 8 & 0xFF) + (value >> 16 & 0xFF) + (value >> 24 & 0xFF));
}

int32_t HashEntryName(std::string_view name) { return Hash(name, kEntryNameSeed); }

// Cuts after whichever separator comes last, so "a/b\c.txt" is hashed as "c.txt". Letter case is
// not folded, and a path ending in a separator gives the key 0.
int32_t FileNameKey(std::string_view path) {
  size_t slash = FindLastChar(path, '/');
  size_t backslash = FindLastChar(path, '\\');
  size_t cut = std::string_view::npos;
  if (slash != std::string_view::npos) cut = slash;
  if (backslash != std::string_view::npos && (cut == std::string_view::npos || backslash > cut)) cut = backslash;
  return Hash(cut == std::string_view::npos ? path : path.substr(cut + 1), kFileNameSeed);
}

// Unsigned arithmetic lets the products wrap without undefined behaviour. Hash 10, keys 3 and 5
// and size 7 give (10 + 15) * 7 = 175; a size divisible by 256 always gives 0.
uint8_t EntryScrambleKey(int32_t nameHash, int32_t key1, int32_t key2, int32_t unpackedSize) {
  uint32_t product = static_cast<uint32_t>(key1) * static_cast<uint32_t>(key2);
  return static_cast<uint8_t>((static_cast<uint32_t>(nameHash) + product) * static_cast<uint32_t>(unpackedSize));
}

// If key1 * key2 is 0x0102, byte 2 of entry 5 gets 4 * 2 + (1 + 2) + 5 = 16. The pattern repeats
// every 64 bytes of a name.
uint8_t NameScrambleOffset(int32_t key1, int32_t key2, uint32_t entryIndex, uint32_t byteIndex) {
  uint32_t product = static_cast<uint32_t>(key1) * static_cast<uint32_t>(key2);
  return static_cast<uint8_t>(4 * byteIndex + WordByteSum(product) + WordByteSum(entryIndex));
}

// Works in place, so a range must pass through once. Each byte goes through the table and then
// loses the key and the low byte of its position (44 at position 300), so an entry can be read in
// pieces if position is right. Bytes from descrambleCount on are stored plain and stay as they
// are.
void DescrambleEntryBytes(const ArchiveEntry& entry, uint8_t* bytes, size_t length, int64_t position) {
  uint8_t key = static_cast<uint8_t>(entry.descrambleKey);
  for (size_t i = 0; i < length; ++i) {
    int64_t p = position + static_cast<int64_t>(i);
    if (p < 0) continue;
    if (p >= entry.descrambleCount) break;
    bytes[i] = static_cast<uint8_t>(kUnscrambleTable[bytes[i]] - key - static_cast<uint8_t>(p));
  }
}

std::string NormalizeArchiveName(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (c == '/') c = '\\';
    // In CP932 the second byte of a character can have the value of an ASCII capital, and changing
    // it would alter the character: 0x83 0x41 stays as it is. Slashes need no such test, since
    // second bytes start at 0x40.
    bool afterHighByte = i > 0 && static_cast<uint8_t>(out[i - 1]) > 0x80;
    if (c >= 'A' && c <= 'Z' && !afterHighByte) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The fields add up to 3 + 3 * 4 + 2 + 4 + 16 + 4 = 41 bytes. The entry count and data start are
// not checked here; ReadArchiveIndexBytes refuses negative ones.
bool ParseArchiveHeader(const uint8_t* bytes, size_t length, ArchiveHeader& header) {
  ByteReader r(bytes, length);
  if (!r.Need(kArchiveHeaderSize) || std::memcmp(bytes, "KVA", 3) != 0) return false;
  r.Skip(3);
  header.version = r.I32();
  header.key1 = r.I32();
  header.key2 = r.I32();
  header.compressed = r.U8();
  header.scrambled = r.U8();
  header.entryCount = r.I32();
  r.Skip(16);
  header.dataStart = r.I32();
  return r.ok() && header.version == 1;
}

// Gives up at the first bad record and leaves the entries read so far in place, so the caller must
// discard the archive on 0. The archive must not move afterwards, as each entry stores its
// address.
int ReadArchiveIndexBytes(const uint8_t* index, size_t length, MountedArchive& archive) {
  archive.entries.clear();
  if (archive.entryCount < 0 || archive.dataStart < 0) return 0;
  ByteReader r(index, length);
  if (!r.NeedRecords(static_cast<uint64_t>(archive.entryCount), kMinIndexRecord, 1u << 24)) return 0;
  archive.entries.reserve(static_cast<size_t>(archive.entryCount));
  // Kept in 64 bits so that adding an entry's offset and size can't overflow before the comparison
  // with fileSize.
  const int64_t dataArea = static_cast<int64_t>(kArchiveHeaderSize) + archive.dataStart;
  for (int32_t i = 0; i < archive.entryCount; ++i) {
    ArchiveEntry e;
    int32_t nameLength = r.I32();
    if (!r.ok() || nameLength < 0 || static_cast<size_t>(nameLength) > kMaxEntryName) return 0;
    std::string_view stored = r.View(static_cast<size_t>(nameLength));
    if (!r.ok()) return 0;
    e.name.resize(stored.size());
    // Names are descrambled whatever archive.scrambled says; that flag governs the entry data.
    for (size_t j = 0; j < stored.size(); ++j)
      e.name[j] = static_cast<char>(static_cast<uint8_t>(stored[j]) -
                                    NameScrambleOffset(archive.key1, archive.key2, static_cast<uint32_t>(i),
                                                       static_cast<uint32_t>(j)));
    e.type = r.U8();
    // This word is not used, but it must be read to reach the next field.
    r.I32();
    e.dataOffset = r.I32();
    e.storedSize = r.I32();
    e.unpackedSize = r.I32();
    if (!r.ok() || e.dataOffset < 0 || e.storedSize < 0 || e.unpackedSize < 0) return 0;
    // An entry may end exactly at the end of the file. With dataStart 100 the area begins at 141,
    // so in a 1000-byte file an entry at offset 800 may hold 59 bytes but not 60.
    if (dataArea + e.dataOffset + e.storedSize > archive.fileSize) return 0;
    if (static_cast<uint64_t>(e.storedSize) > kMaxStreamBytes) return 0;
    if (archive.compressed == 1 && static_cast<uint64_t>(e.unpackedSize) > InflateCap(static_cast<uint64_t>(e.storedSize)))
      return 0;
    e.scrambled = archive.scrambled;
    e.compressed = archive.compressed;
    e.dataBase = archive.dataStart + static_cast<int32_t>(kArchiveHeaderSize);
    e.nameHash = HashEntryName(e.name);
    // A 12-byte name allows 12 + 4096 = 4108 scrambled bytes; an entry of 500 stored bytes is
    // scrambled throughout.
    int64_t count = static_cast<int64_t>(nameLength) + kScrambleSpan;
    e.descrambleCount = static_cast<int32_t>(e.storedSize < count ? e.storedSize : count);
    // Needs the hash of the descrambled name and the unpacked size, so both must be set before
    // this.
    e.descrambleKey = EntryScrambleKey(e.nameHash, archive.key1, archive.key2, e.unpackedSize);
    e.archive = &archive;
    archive.entries.push_back(std::move(e));
  }
  return 1;
}

// The header fields used here give no index length, so this reads the longest the index could be:
// 21 + 259 = 280 bytes per entry, or the rest of the file if that is shorter. Ten entries read at
// most 2800 bytes, and the parser ignores what follows the last record.
int ReadArchiveIndex(FILE* file, MountedArchive& archive) {
  if (!file || archive.entryCount < 0 || archive.fileSize < static_cast<int64_t>(kArchiveHeaderSize)) return 0;
  uint64_t available = static_cast<uint64_t>(archive.fileSize) - kArchiveHeaderSize;
  // Refuses a count that even the shortest records couldn't fit, before the buffer is allocated.
  if (static_cast<uint64_t>(archive.entryCount) > available / kMinIndexRecord) return 0;
  uint64_t longest = static_cast<uint64_t>(archive.entryCount) * (kMinIndexRecord + kMaxEntryName);
  size_t length = static_cast<size_t>(longest < available ? longest : available);
  std::vector<uint8_t> index(length);
  if (std::fseek(file, static_cast<long>(kArchiveHeaderSize), SEEK_SET) != 0) return 0;
  if (length && std::fread(index.data(), 1, length, file) != length) return 0;
  return ReadArchiveIndexBytes(index.data(), index.size(), archive);
}

namespace {

// Decides whether a failure is worth a message, not what is mounted: a file with a valid header
// and index is mounted under any name.
bool HasArchiveExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".kva";
}

}  // namespace

int MountArchives() {
  if (!archiveSet.empty()) return 0;
  // Archives are opened by name relative to this folder: the absolute path
  // may be longer than the system accepts.
  if (archiveFolder < 0) archiveFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (archiveFolder < 0) return 1;
  for (const std::string& name : ListDiskFolder(".")) {
    const bool namedArchive = HasArchiveExtension(name);
    struct stat st {};
    // With flags 0 this follows symbolic links, so a link to a regular file is accepted too.
    if (::fstatat(archiveFolder, name.c_str(), &st, 0) != 0) continue;  // gone since the listing
    if (!S_ISREG(st.st_mode)) {
      if (namedArchive && !S_ISDIR(st.st_mode))
        std::fprintf(stderr, "orvanth: the archive \"%s\" is not a regular file and was not mounted\n", name.c_str());
      continue;
    }
    // Clears an earlier cause so that the message below reports the failure of this file.
    ClearFileFailure();
    FILE* file = OpenRegularFile(name, "rb", archiveFolder);
    if (!file) {
      // The files it holds will be missing; say why, for the player and the author.
      if (namedArchive)
        std::fprintf(stderr, "orvanth: the archive \"%s\" cannot be read (%s) and was not mounted\n", name.c_str(),
                     LastFileFailure().c_str());
      continue;
    }
    uint8_t head[kArchiveHeaderSize];
    ArchiveHeader header;
    bool mounted = false;
    if (std::fread(head, 1, sizeof head, file) == sizeof head && ParseArchiveHeader(head, sizeof head, header)) {
      // Allocated before the index is read, because the entries take this object's address.
      auto archive = std::make_unique<MountedArchive>();
      archive->key1 = header.key1;
      archive->key2 = header.key2;
      archive->compressed = header.compressed;
      archive->scrambled = header.scrambled;
      archive->entryCount = header.entryCount;
      archive->dataStart = header.dataStart;
      // The CP932 spelling is compared with the folder part of requested paths, while diskName is
      // what gets opened.
      archive->fileName = Utf8ToCp932(name);
      archive->diskName = name;
      // Must be set before ReadArchiveIndex, which checks every entry against it.
      archive->fileSize = st.st_size;
      if (ReadArchiveIndex(file, *archive)) {
        archiveSet.push_back(std::move(archive));
        mounted = true;
      }
    }
    std::fclose(file);
    if (!mounted && namedArchive)
      std::fprintf(stderr, "orvanth: the archive \"%s\" is damaged and was not mounted\n", name.c_str());
  }
  return 1;
}

// Frees the entries, so a stream still open on one would be left with a dangling archiveEntry.
void UnmountArchives() {
  archiveSet.clear();
  if (archiveFolder >= 0) ::close(archiveFolder);
  archiveFolder = -1;
}

const std::vector<std::unique_ptr<MountedArchive>>& MountedArchives() { return archiveSet; }

// The hash is a quick filter and the name comparison settles collisions. The name must already be
// normalized; among duplicates the first entry wins.
const ArchiveEntry* FindArchiveEntry(const MountedArchive& archive, int32_t hash, std::string_view name) {
  for (const ArchiveEntry& e : archive.entries)
    if (e.nameHash == hash && e.name == name) return &e;
  return nullptr;
}

// Splits "./bg/title.png" into folder "bg" and entry name "title.png" after dropping leading dots
// and separators. A path without a folder is not served. The stream is changed only once the file
// is open and positioned, so a return of 0 leaves it as it was.
int OpenArchiveStream(FileStream& stream) {
  if (archiveSet.empty()) return 0;
  std::string path = NormalizeArchiveName(stream.path);
  size_t start = 0;
  while (start < path.size() && (path[start] == '.' || path[start] == '\\')) ++start;
  std::string_view rest = std::string_view(path).substr(start);
  size_t cut = FindChar(rest, '\\');
  if (cut == std::string_view::npos || cut == 0) return 0;
  std::string_view folder = rest.substr(0, cut);
  std::string_view name = rest.substr(cut + 1);
  int32_t hash = HashEntryName(name);

  const ArchiveEntry* found = nullptr;
  // This is a prefix test, so "bg" also matches "bg2.kva"; among the matching archives the first
  // in mount order that holds the entry wins.
  for (const auto& archive : archiveSet)
    if (archive->fileName.compare(0, folder.size(), folder) == 0 &&
        (found = FindArchiveEntry(*archive, hash, name)))
      break;
  if (!found)
    for (const auto& archive : archiveSet)
      if ((found = FindArchiveEntry(*archive, hash, name))) break;
  if (!found) return 0;

  // Each stream gets its own handle, so streams on the same archive don't disturb each other's
  // position.
  FILE* file = OpenRegularFile(found->archive->diskName, "rb", archiveFolder);
  if (!file) return 0;
  if (std::fseek(file, static_cast<long>(found->FileOffset()), SEEK_SET) != 0) {
    std::fclose(file);
    return 0;
  }
  stream.file = file;
  stream.archiveEntry = found;
  stream.ops = &kArchiveOps;
  return 1;
}

bool WrapScrambledBuffer(const uint8_t* content, size_t length, int32_t key, std::vector<uint8_t>& container) {
  if (!content || length == 0 || length > kMaxStreamBytes - kContainerHeaderSize) return false;
  ByteWriter w;
  w.bytes().reserve(length + kContainerHeaderSize);
  w.Bytes("KVSF");
  w.I32(static_cast<int32_t>(length));
  // The first length is the unpacked size, the second the scrambled count and the 0 below marks
  // the payload as uncompressed. A one-byte payload writes the count 1, which
  // UnwrapScrambledBuffer takes as 4096 and then cuts back to one byte, so it still round-trips.
  w.I32(static_cast<int32_t>(length));
  w.I32(0);
  uint8_t k = static_cast<uint8_t>(key);
  // The key is added before the table lookup, wrapping at 256: key 0xFF and byte 0x02 look up
  // index 0x01.
  for (size_t i = 0; i < length; ++i) w.U8(kScrambleTable[static_cast<uint8_t>(k + content[i])]);
  container = std::move(w.bytes());
  return true;
}

// Undoes the scramble on a copy of the payload and then copies or inflates it. content is replaced
// only on success.
bool UnwrapScrambledBuffer(const uint8_t* container, size_t length, int32_t key, std::vector<uint8_t>& content) {
  if (!container || length < kContainerHeaderSize || std::memcmp(container, "KVSF", 4) != 0) return false;
  ByteReader r(container, length);
  r.Skip(4);
  int32_t unpacked = r.I32();
  int32_t count = r.I32();
  int32_t compressed = r.I32();
  size_t payloadLength = length - kContainerHeaderSize;
  if (!r.ok() || unpacked < 0 || count < 0) return false;
  // A plain payload may be longer than the claimed size, and the surplus is dropped; it may not be
  // shorter.
  if (compressed == 0 && static_cast<size_t>(unpacked) > payloadLength) return false;
  if (compressed != 0 && static_cast<uint64_t>(unpacked) > InflateCap(payloadLength)) return false;

  // A count beyond the payload is cut to its length, not refused.
  size_t scrambled = count == 1 ? static_cast<size_t>(kScrambleSpan) : static_cast<size_t>(count);
  if (scrambled > payloadLength) scrambled = payloadLength;
  std::vector<uint8_t> payload(container + kContainerHeaderSize, container + length);
  uint8_t k = static_cast<uint8_t>(key);
  // Unlike entry data, the payload has no position term, just the key.
  for (size_t i = 0; i < scrambled; ++i) payload[i] = static_cast<uint8_t>(kUnscrambleTable[payload[i]] - k);

  std::vector<uint8_t> out;
  if (compressed == 0) {
    out.assign(payload.begin(), payload.begin() + unpacked);
  } else if (!InflateClaimed(payload.data(), payload.size(), static_cast<size_t>(unpacked), 0, out)) {
    return false;
  }
  content = std::move(out);
  return true;
}

// Inflates through a 1024-byte buffer so that excess output is noticed before it reaches
// destination. With capacity 1500, a second full step finds 476 bytes free and is dropped: the
// result is false and produced is 1024. On failure destination may therefore hold a partial
// result.
bool InflateMemory(uint8_t* destination, size_t capacity, const uint8_t* source, size_t sourceLength,
                   size_t* produced) {
  if (produced) *produced = 0;
  if (!source || (!destination && capacity)) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  uint8_t step[1024];
  size_t written = 0;
  bool ok = false;
  size_t left = sourceLength;
  const uint8_t* in = source;
  for (;;) {
    if (z.avail_in == 0 && left) {
      // zlib counts input in a uInt, so a long source is fed in pieces of at most 1 GiB.
      uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = chunk;
      in += chunk;
      left -= chunk;
    }
    z.next_out = step;
    z.avail_out = sizeof step;
    int r = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof step - z.avail_out;
    if (got > capacity - written) break;
    if (got) std::memcpy(destination + written, step, got);
    written += got;
    if (r == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (r != Z_OK) break;  // damaged, or the input ran out before the end
  }
  if (inflateEnd(&z) != Z_OK) ok = false;
  if (produced) *produced = written;
  return ok;
}

// out is cleared at once, so source must not point into it.
bool InflateClaimed(const uint8_t* source, size_t sourceLength, size_t expected, size_t padding,
                    std::vector<uint8_t>& out) {
  out.clear();
  if (!source || expected > kMaxStreamBytes) return false;
  const size_t total = expected + padding;
  // One byte more than the claim shows a stream that yields too much.
  const size_t limit = std::max(total, expected + 1);
  // The first step holds what a few times the input could give; each further
  // step doubles, never beyond the limit.
  auto grow = [&](size_t now) {
    // For 1000 input bytes claiming 1000000 without padding, the sizes run 65536, 131072, 262144,
    // 524288 and then the limit 1000001.
    size_t want = now ? now * 2 : std::max<size_t>(size_t{64} << 10, sourceLength * 4);
    return std::min(want, limit);
  };
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.resize(grow(0));
  size_t written = 0, left = sourceLength;
  const uint8_t* in = source;
  bool ended = false;
  for (;;) {
    if (z.avail_in == 0 && left) {
      uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = chunk;
      in += chunk;
      left -= chunk;
    }
    // Growing before the call means inflate gets room to write on every pass.
    if (written == out.size()) {
      if (out.size() == limit) break;  // more than claimed
      out.resize(grow(out.size()));
    }
    const size_t step = std::min<size_t>(out.size() - written, 1u << 30);
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(step);
    int r = inflate(&z, Z_NO_FLUSH);
    written += step - z.avail_out;
    if (r == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (r != Z_OK) break;  // damaged, or the input ran out before the end
  }
  // Requires an exact length, so a stream that ran into the padding area is refused too.
  // shrink_to_fit asks for the memory back, which clear alone would keep.
  if (inflateEnd(&z) != Z_OK || !ended || written != expected) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  // Cutting to the expected size first makes the next resize append fresh zeros, whatever the
  // buffer held beyond it.
  out.resize(expected);
  out.resize(total);  // the padding is zero
  return true;
}

}  // namespace orv
