// FileStream: the one record through which the engine reads and writes files.
// OpenFileStream picks the variant: a preloaded file is served from memory, a
// file that a mounted archive holds from the archive, anything else from the
// disk (through the disk boundary of core/disk_path.h). The same record wraps
// and unwraps the KVSF container.
//
//   FileStream s;
//   if (OpenFileStream(s, "system/System.ini") && s.ReadAll()) use(s.Text(), s.size);
//   s.Release();   // also done by the destructor
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Paths are CP932 bytes shorter than this (the record's fixed path field).
constexpr size_t kMaxPathBytes = 260;
// Largest content a stream holds in memory (its size is an int32).
constexpr size_t kMaxStreamBytes = 0x7FFFF000;

struct FileStream;
struct ArchiveEntry;
struct PreloadBlock;

// The variant operations. Results follow the engine's convention: 1/0 for
// open, read-all, create-for-write and delete; items for read and write;
// 0 or -1 for seek and close; the position or -1 for tell.
struct FileStreamOps {
  int (*open)(FileStream&);
  int (*readAll)(FileStream&);
  size_t (*read)(FileStream&, void* buffer, size_t itemSize, size_t itemCount);
  size_t (*write)(FileStream&, const void* buffer, size_t itemSize, size_t itemCount);
  int (*seek)(FileStream&, int32_t offset, int whence);
  int32_t (*tell)(FileStream&);
  int (*close)(FileStream&);
  int (*createForWrite)(FileStream&);
  int (*remove)(FileStream&);
};

struct FileStream {
  std::string path;          // as given, CP932
  int32_t size = 0;          // bytes available (open, read-all, encode, decode)
  int32_t nameKey = 0;       // FileNameKey(path)
  int32_t position = 0;      // read position of the memory variant
  FILE* file = nullptr;      // C stream of the disk and archive variants
  // The block read-all, encode and decode leave: the content followed by at
  // least 1152 zero bytes, so text readers always find a terminating zero.
  std::vector<uint8_t> data;
  const FileStreamOps* ops = nullptr;
  std::shared_ptr<const PreloadBlock> memorySource;  // memory variant
  const ArchiveEntry* archiveEntry = nullptr;        // archive variant

  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() { Release(); }

  // The operations; on a stream that is not opened they fail.
  int Open();
  int ReadAll();
  size_t Read(void* buffer, size_t itemSize, size_t itemCount);
  size_t Write(const void* buffer, size_t itemSize, size_t itemCount);
  int Seek(int32_t offset, int whence);
  int32_t Tell();
  int Close();
  int CreateForWrite();
  int Delete();
  // Wraps the data in a KVSF container keyed by the name key (size grows by 16).
  int Encode();
  // Unwraps a KVSF container held in the data.
  int Decode();
  // Frees the data, closes the file and clears the record. Returns 1.
  int Release();

  // The data as bytes or text (valid after read-all, encode, decode or SetData).
  const uint8_t* Bytes() const { return data.empty() ? nullptr : data.data(); }
  const char* Text() const { return data.empty() ? "" : reinterpret_cast<const char*>(data.data()); }
  std::string_view View() const {
    return data.empty() ? std::string_view() : std::string_view(Text(), static_cast<size_t>(size));
  }
  // Replaces the data by a copy of the given bytes (before encode and write).
  void SetData(const void* bytes, size_t length);
};

// A zero-filled data block for size content bytes: ((size + 1151) rounded down
// to 64) + 64 bytes.
std::vector<uint8_t> AllocateDataBlock(size_t size);
// The length of that block.
size_t DataBlockSize(size_t size);

// Prepares the stream for a path. 0 when the path is empty or 260 bytes or longer.
int OpenFileStream(FileStream& stream, std::string_view path);
// Installs the memory variant when the path names a preloaded file.
int OpenPreloadedStream(FileStream& stream);

// A whole file read through a stream (preload, archive or disk). False when
// it cannot be read; the text then stays empty.
bool ReadWholeFile(std::string_view path, std::string& out);

// 1 when anything on disk matches the path (the last component may hold the
// wildcards '*' and '?'), 0 for a missing or empty path.
int FileExists(std::string_view path);

// Reads the file and copies at most its first 1024 bytes into buffer (which is
// zero-filled first; a file of 1024 bytes or more leaves no terminating zero).
int ReadSmallFile(char (&buffer)[1024], std::string_view path);

}  // namespace orv
