/*
 * Turns the read flags held in memory into a single disk file and back. Saving goes from
 * SnapshotReadFlags through BuildReadFlagRecord and WrapScrambledBuffer to an atomic write.
 * Loading empties the flag list, reads the file, parses the whole record and only then adds its
 * entries. The parser collects into a local list, so a bad record hands over nothing.
 */
#include "save/read_flag_file.h"

#include "core/archive.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/save_directories.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/byte_reader.h"
#include "save/save_paths.h"

namespace orv {

namespace {

constexpr size_t kNameField = 260;
// 264 bytes, the least an entry takes; two entries with 3 and 0 flags make a record of 4 + 267 +
// 264 = 535 bytes.
constexpr size_t kEntryHead = 4 + kNameField;
// No script text is larger than a stream holds.
constexpr uint64_t kMaxFlagBytes = kMaxStreamBytes;

bool Refuse(std::vector<ReadFlagsEntry>& out, std::string* why, const char* cause) {
  out.clear();
  if (why) *why = cause;
  return false;
}

}  // namespace

std::vector<uint8_t> BuildReadFlagRecord(const std::vector<ReadFlagsEntry>& entries) {
  ByteWriter out;
  size_t total = 4;
  for (const ReadFlagsEntry& e : entries) total += kEntryHead + e.length;
  out.bytes().reserve(total);
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const ReadFlagsEntry& e : entries) {
    out.U32(e.length);
    out.FixedString(e.name, kNameField);
    out.Bytes(e.flags.data(), e.length <= e.flags.size() ? e.length : e.flags.size());
    // Zeros (unread) fill the gap when fewer flags than the length are held, so the entry keeps
    // its declared size: length 5 with 3 flags gets 2 zeros.
    out.bytes().resize(out.size() + (e.length > e.flags.size() ? e.length - e.flags.size() : 0), 0);
  }
  return std::move(out.bytes());
}

bool ParseReadFlagRecord(std::span<const uint8_t> record, std::vector<ReadFlagsEntry>& out, std::string* why) {
  out.clear();
  ByteReader in(record.data(), record.size());
  const uint32_t count = in.U32();
  if (!in.ok()) return Refuse(out, why, "no entry count");
  // Checked before the reserve, so a corrupt count cannot ask for a huge allocation; 535 bytes
  // allow at most 535 / 264 = 2 entries.
  if (!in.NeedRecords(count, kEntryHead, record.size() / kEntryHead)) return Refuse(out, why, "more entries than bytes");
  std::vector<ReadFlagsEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ReadFlagsEntry e;
    e.length = in.U32();
    const std::string_view field = in.View(kNameField);
    if (!in.ok()) return Refuse(out, why, "an entry is cut short");
    const size_t nul = field.find('\0');
    if (nul == std::string_view::npos || nul == 0) return Refuse(out, why, "an entry's name is empty or not ended");
    e.name.assign(field.substr(0, nul));
    // Must precede the loop below, which reads through a raw pointer without bounds checks.
    if (e.length > kMaxFlagBytes || !in.Need(e.length)) return Refuse(out, why, "an entry's flags run past the end");
    const uint8_t* flags = in.cursor();
    for (uint32_t k = 0; k < e.length; ++k)
      if (flags[k] > 1) return Refuse(out, why, "a flag is neither 0 nor 1");
    e.flags.assign(flags, flags + e.length);
    in.Skip(e.length);
    entries.push_back(std::move(e));
  }
  if (in.remaining() != 0) return Refuse(out, why, "bytes after the last entry");
  out = std::move(entries);
  return true;
}

std::vector<uint8_t> ReadFlagFileBytes() {
  const std::vector<uint8_t> record = BuildReadFlagRecord(SnapshotReadFlags());
  std::vector<uint8_t> container;
  // Even without entries the record holds its 4-byte count, so callers take an empty result as
  // failure.
  if (!WrapScrambledBuffer(record.data(), record.size(), FileNameKey("cqst.kvf"), container)) return {};
  return container;
}

int SaveReadFlags() {
  if (!IsSavingEnabled()) return 1;
  if (!EnsureSaveDirectories(0)) return 0;
  const std::vector<uint8_t> bytes = ReadFlagFileBytes();
  if (bytes.empty()) return 0;
  return WriteDiskFileAtomically(CommonFileEnginePath("cqst.kvf"), bytes.data(), bytes.size()) ? 1 : 0;
}

int LoadReadFlags() {
  if (!IsSavingEnabled()) return 1;
  // Freed before the file is looked for, so the failure returns below leave no earlier flags
  // behind.
  FreeReadFlags();
  const std::string path = CommonFileEnginePath("cqst.kvf");
  if (GetSaveFolder().empty() || !DiskPathExists(path)) return 0;
  FileStream stream;
  std::vector<ReadFlagsEntry> entries;
  const bool read = OpenFileStream(stream, path) && stream.ReadAll() &&
                    ParseReadFlagRecord(std::span<const uint8_t>(stream.Bytes(), static_cast<size_t>(stream.size)),
                                        entries, nullptr);
  // The entries hold their own copies of the flags, so they outlive the stream's buffer.
  stream.Release();
  if (!read) {
    MoveDamagedSaveFile(path, "the read-flag file");
    return 0;
  }
  for (ReadFlagsEntry& e : entries) AddReadFlagsEntry(std::move(e));
  return 1;
}

}  // namespace orv
