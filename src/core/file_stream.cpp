/*
 * Gives access to files through a record whose operation table decides where the bytes come from.
 * Preparing a stream clears the record, then tries the preloaded blocks, then the archives, and
 * falls back to the disk without checking that the file exists, so a missing file shows only at
 * the later open or whole read. The member functions forward to the chosen table and report
 * failure when there is none. Whole reads, wrapping and unwrapping leave their result in the same
 * zero-padded block. Release also removes the table, so a released stream must be prepared again
 * before use.
 */
#include "core/file_stream.h"

#include <cstring>

#include "core/archive.h"
#include "core/disk_path.h"
#include "core/file_failure.h"
#include "core/preload_table.h"
#include "core/settings.h"

namespace orv {
namespace {

// ---- memory variant (preloaded files) ----

int MemoryOpen(FileStream& s) {
  if (!s.memorySource) return 0;
  s.size = s.memorySource->size;
  s.position = 0;
  return 1;
}

int MemoryReadAll(FileStream& s) {
  if (!s.memorySource) return 0;
  const PreloadBlock& block = *s.memorySource;
  // The preloaded block is shared and constant, so the stream takes its own copy, which Encode and
  // Decode may replace.
  s.data = AllocateDataBlock(static_cast<size_t>(block.size));
  if (block.size > 0) std::memcpy(s.data.data(), block.data.data(), static_cast<size_t>(block.size));
  s.size = block.size;
  return 1;
}

size_t MemoryRead(FileStream& s, void* buffer, size_t itemSize, size_t itemCount) {
  if (!s.memorySource || itemSize == 0 || !buffer) return 0;
  int64_t total = s.memorySource->size;
  // MemorySeek accepts positions before the start or past the end; reading there simply gives no
  // items.
  if (s.position < 0 || s.position >= total) return 0;
  size_t left = static_cast<size_t>(total - s.position);
  size_t want;
  // A request that overflows or exceeds the rest is cut to the rest. With 10 bytes left, five
  // items of 4 bytes copy 10 bytes, move the position by 10 and return 2 whole items.
  if (__builtin_mul_overflow(itemSize, itemCount, &want) || want > left) want = left;
  std::memcpy(buffer, s.memorySource->data.data() + s.position, want);
  s.position += static_cast<int32_t>(want);
  return want / itemSize;
}

size_t NoWrite(FileStream&, const void*, size_t, size_t) { return 0; }
int NoFile(FileStream&) { return 0; }

int MemorySeek(FileStream& s, int32_t offset, int whence) {
  int64_t base;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = s.position; break;
    // From the end, a positive offset counts backwards here: in a block of 100 bytes, offset 10
    // leads to position 90.
    case 2: base = s.memorySource ? s.memorySource->size : 0; offset = -offset; break;
    default: return -1;
  }
  int64_t next = base + offset;
  if (next < INT32_MIN || next > INT32_MAX) return -1;
  s.position = static_cast<int32_t>(next);
  return 0;
}

int32_t MemoryTell(FileStream& s) { return s.position; }

int MemoryClose(FileStream& s) {
  s.position = 0;
  // Dropping the block makes a later Open or ReadAll fail until the stream is prepared again.
  s.memorySource.reset();
  return 0;
}

// The entries are positional and must follow the field order of FileStreamOps. Writing, creating
// and deleting report failure for preloaded files.
const FileStreamOps kMemoryOps = {MemoryOpen, MemoryReadAll, MemoryRead, NoWrite, MemorySeek,
                                  MemoryTell, MemoryClose, NoFile, NoFile};

// ---- disk variant ----

int DiskClose(FileStream& s) {
  if (!s.file) return -1;
  int r = std::fclose(s.file);
  s.file = nullptr;
  return r == 0 ? 0 : -1;
}

int DiskOpen(FileStream& s) {
  if (s.file) DiskClose(s);
  s.file = OpenDiskFile(s.path, "rb");
  if (!s.file || std::fseek(s.file, 0, SEEK_END) != 0) {
    // Release clears the path and the operation table as well, so a failed open cannot be retried
    // on this record without OpenFileStream.
    s.Release();
    return 0;
  }
  long end = std::ftell(s.file);
  if (end < 0 || end > INT32_MAX || std::fseek(s.file, 0, SEEK_SET) != 0) {
    s.Release();
    return 0;
  }
  s.size = static_cast<int32_t>(end);
  return 1;
}

// The three places a loose file is looked for: the path as given, the path
// without the base folder the scripts put before names, and that shortened
// path under the save folder.
// A failure names the first cause other than a missing file (a file that is
// there but unreadable explains more than the save folder's missing copy).
FILE* OpenForReadAll(const std::string& path) {
  std::string cause;
  auto attempt = [&cause](std::string_view p) -> FILE* {
    // Cleared before each try, so that a cause left by an earlier place is not taken for this
    // one's.
    ClearFileFailure();
    FILE* f = OpenDiskFile(p, "rb");
    if (!f && cause.empty() && LastFileFailure() != kFileMissing) cause = LastFileFailure();
    return f;
  };
  auto fail = [&cause]() -> FILE* {
    NoteFileFailure(cause.empty() ? std::string(kFileMissing) : cause);
    return nullptr;
  };
  if (FILE* f = attempt(path)) return f;
  std::string base = GetBasePath();
  std::string_view shortened = path;
  // With base "game/" the path "game/bgm/a.ogg" becomes "bgm/a.ogg". A path without that prefix
  // goes unshortened to the save folder step.
  if (!base.empty() && shortened.substr(0, base.size()) == base) {
    shortened.remove_prefix(base.size());
    if (FILE* f = attempt(shortened)) return f;
  }
  std::string saveFolder = GetSaveFolder();
  if (saveFolder.empty() || shortened.empty()) return fail();
  std::string inSave = saveFolder + "/" + std::string(shortened);
  if (FILE* f = attempt(inSave)) return f;
  return fail();
}

int DiskReadAll(FileStream& s) {
  FILE* f = OpenForReadAll(s.path);
  if (!f) return 0;
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  // An empty file counts as a failure here, while the memory variant accepts a block of size 0.
  if (end <= 0 || static_cast<uint64_t>(end) > kMaxStreamBytes || std::fseek(f, 0, SEEK_SET) != 0) {
    NoteFileFailure(end == 0 ? "the file is empty" : end > 0 ? "the file is too large" : "it cannot be read");
    std::fclose(f);
    return 0;
  }
  size_t length = static_cast<size_t>(end);
  std::vector<uint8_t> block = AllocateDataBlock(length);
  size_t got = std::fread(block.data(), 1, length, f);
  std::fclose(f);
  if (got != length) {
    NoteFileFailure("it could not be read whole");
    return 0;
  }
  // A wrapped file is unwrapped at once with the key made from its path, so callers get the plain
  // content and need no Decode.
  if (length >= 4 && std::memcmp(block.data(), "KVSF", 4) == 0) {
    std::vector<uint8_t> content;
    if (!UnwrapScrambledBuffer(block.data(), length, s.nameKey, content)) {
      NoteFileFailure("its KVSF container is damaged");
      return 0;
    }
    s.SetData(content.data(), content.size());
    return 1;
  }
  s.data = std::move(block);
  s.size = static_cast<int32_t>(length);
  return 1;
}

size_t DiskRead(FileStream& s, void* buffer, size_t itemSize, size_t itemCount) {
  if (!s.file || !buffer || itemSize == 0) return 0;
  return std::fread(buffer, itemSize, itemCount, s.file);
}

size_t DiskWrite(FileStream& s, const void* buffer, size_t itemSize, size_t itemCount) {
  if (!s.file || !buffer || itemSize == 0) return 0;
  return std::fwrite(buffer, itemSize, itemCount, s.file);
}

int DiskSeek(FileStream& s, int32_t offset, int whence) {
  if (!s.file || whence < 0 || whence > 2) return -1;
  return std::fseek(s.file, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END) == 0 ? 0 : -1;
}

int32_t DiskTell(FileStream& s) {
  if (!s.file) return -1;
  long pos = std::ftell(s.file);
  return (pos < 0 || pos > INT32_MAX) ? -1 : static_cast<int32_t>(pos);
}

int DiskCreateForWrite(FileStream& s) {
  if (s.file) DiskClose(s);
  // Mode "wb+" empties a file that already exists.
  s.file = OpenDiskFile(s.path, "wb+");
  if (!s.file) {
    s.Release();
    return 0;
  }
  return 1;
}

int DiskDelete(FileStream& s) {
  if (s.file) DiskClose(s);
  return DeleteDiskFile(s.path) ? 1 : 0;
}

const FileStreamOps kDiskOps = {DiskOpen, DiskReadAll, DiskRead, DiskWrite, DiskSeek,
                                DiskTell, DiskClose, DiskCreateForWrite, DiskDelete};

}  // namespace

// For 100 bytes: 1251 is rounded down to 1216, and 64 more make 1280. Rounding loses at most 63,
// so the padding is never below 1152 bytes.
size_t DataBlockSize(size_t size) { return ((size + 1151) & ~static_cast<size_t>(63)) + 64; }

std::vector<uint8_t> AllocateDataBlock(size_t size) { return std::vector<uint8_t>(DataBlockSize(size), 0); }

int FileStream::Open() { return ops ? ops->open(*this) : 0; }
int FileStream::ReadAll() { return ops ? ops->readAll(*this) : 0; }
size_t FileStream::Read(void* buffer, size_t itemSize, size_t itemCount) {
  return ops ? ops->read(*this, buffer, itemSize, itemCount) : 0;
}
size_t FileStream::Write(const void* buffer, size_t itemSize, size_t itemCount) {
  return ops ? ops->write(*this, buffer, itemSize, itemCount) : 0;
}
int FileStream::Seek(int32_t offset, int whence) { return ops ? ops->seek(*this, offset, whence) : -1; }
int32_t FileStream::Tell() { return ops ? ops->tell(*this) : -1; }
int FileStream::Close() { return ops ? ops->close(*this) : -1; }
int FileStream::CreateForWrite() { return ops ? ops->createForWrite(*this) : 0; }
int FileStream::Delete() { return ops ? ops->remove(*this) : 0; }

int FileStream::Encode() {
  if (!ops || data.empty() || size <= 0) return 0;
  // The result is built in a separate buffer, so a failed wrap leaves the data as it was.
  std::vector<uint8_t> container;
  if (!WrapScrambledBuffer(data.data(), static_cast<size_t>(size), nameKey, container)) return 0;
  SetData(container.data(), container.size());
  return 1;
}

int FileStream::Decode() {
  if (!ops || data.empty() || size <= 0) return 0;
  std::vector<uint8_t> content;
  if (!UnwrapScrambledBuffer(data.data(), static_cast<size_t>(size), nameKey, content)) return 0;
  SetData(content.data(), content.size());
  return 1;
}

int FileStream::Release() {
  data.clear();
  data.shrink_to_fit();
  if (file) {
    std::fclose(file);
    // Cleared so that the destructor, which calls Release again, does not close the file twice.
    file = nullptr;
  }
  path.clear();
  size = nameKey = position = 0;
  ops = nullptr;
  memorySource.reset();
  archiveEntry = nullptr;
  return 1;
}

void FileStream::SetData(const void* bytes, size_t length) {
  // An oversized length leaves the old data and size in place.
  if (length > kMaxStreamBytes) return;
  // The old block is freed here before the copy, so bytes must not point into this stream's own
  // data.
  data = AllocateDataBlock(length);
  if (length) std::memcpy(data.data(), bytes, length);
  size = static_cast<int32_t>(length);
}

int OpenPreloadedStream(FileStream& stream) {
  std::shared_ptr<const PreloadBlock> block = FindPreloadBlock(stream.path);
  if (!block) return 0;
  // Shared ownership keeps the block alive for as long as the stream uses it.
  stream.memorySource = std::move(block);
  stream.position = 0;
  stream.ops = &kMemoryOps;
  return 1;
}

int OpenFileStream(FileStream& stream, std::string_view path) {
  // This clears the stream's path, so the path argument must not be a view of it.
  stream.Release();
  if (path.empty() || path.size() >= kMaxPathBytes || path.find('\0') != std::string_view::npos) return 0;
  stream.nameKey = FileNameKey(path);
  // Must be set before the variants are tried, because the preload lookup reads the path from the
  // stream.
  stream.path = std::string(path);
  if (!OpenPreloadedStream(stream) && !OpenArchiveStream(stream)) stream.ops = &kDiskOps;
  return 1;
}

bool ReadWholeFile(std::string_view path, std::string& out) {
  out.clear();
  FileStream s;
  if (!OpenFileStream(s, path) || !s.ReadAll()) return false;
  out.assign(s.View());
  return true;
}

int FileExists(std::string_view path) { return DiskPathExists(path) ? 1 : 0; }

int ReadSmallFile(char (&buffer)[1024], std::string_view path) {
  std::memset(buffer, 0, sizeof buffer);
  FileStream s;
  if (!OpenFileStream(s, path) || !s.ReadAll()) return 0;
  // A file of 1500 bytes gives 1024; one of 10 bytes gives 10, with zeros after them.
  size_t n = static_cast<size_t>(s.size) < sizeof buffer ? static_cast<size_t>(s.size) : sizeof buffer;
  std::memcpy(buffer, s.data.data(), n);
  return 1;
}

}  // namespace orv
