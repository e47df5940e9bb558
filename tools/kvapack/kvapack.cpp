/*
 * Builds KVA archives and KVSF containers in memory and reads archive listings back. Packing runs
 * from a folder walk to named byte buffers, then through compression and scrambling of each entry,
 * to an index and finally the joined file bytes. Wrapping and unwrapping share one key rule based
 * on a file name, so both must be given the same name. Failures travel up as false plus a message
 * in the caller's optional error string, and output files are opened only once their full contents
 * are ready.
 */
#include "kvapack.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/archive.h"
#include "core/scramble_table.h"
#include "platform/byte_reader.h"
#include "platform/cp932.h"

namespace orv::kvapack {
namespace {

// Returns false in every case, so callers can write "return Fail(...)" or "WriteFile(...) ||
// Fail(...)". A null error just drops the message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The buffer starts at zlib's worst-case size; compress2 then replaces length with the real one
// and the second resize trims the tail. Empty input still produces a short, non-empty stream.
bool Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  uLongf length = compressBound(static_cast<uLong>(in.size()));
  out.resize(length);
  if (compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) return false;
  out.resize(length);
  return true;
}

std::string BaseName(const std::string& utf8Path) { return std::filesystem::path(utf8Path).filename().string(); }

}  // namespace

bool BuildArchive(const std::vector<PackEntry>& entries, const PackOptions& options, std::vector<uint8_t>& archive,
                  std::string* error) {
  struct Prepared {
    std::string name;
    std::vector<uint8_t> stored;
    // Size before compression; it goes into the index and also feeds the entry's scramble key.
    int32_t unpacked;
  };
  std::vector<Prepared> prepared;
  std::set<std::string> names;
  for (const PackEntry& e : entries) {
    Prepared p;
    // Normalised before the checks and the hash, so the duplicate test, the key and the index all
    // see the same spelling.
    p.name = NormalizeArchiveName(e.name);
    if (p.name.empty() || p.name.size() > kMaxEntryName) return Fail(error, "bad entry name: " + Cp932ToUtf8(e.name));
    if (!names.insert(p.name).second) return Fail(error, "two entries named " + Cp932ToUtf8(p.name));
    if (e.data.size() > 0x7FFF0000u) return Fail(error, "entry too large: " + Cp932ToUtf8(e.name));
    p.unpacked = static_cast<int32_t>(e.data.size());
    if (options.compress) {
      if (!Compress(e.data, p.stored)) return Fail(error, "cannot compress " + Cp932ToUtf8(e.name));
    } else {
      p.stored = e.data;
    }
    // Runs after compression, on the stored bytes, and covers at most the name length plus
    // kScrambleSpan of them. The table index wraps at 256: byte 0xF0 with key 0x20 at k = 1 sums
    // to 0x111 and picks slot 0x11.
    if (options.scramble) {
      uint8_t key = EntryScrambleKey(HashEntryName(p.name), options.key1, options.key2, p.unpacked);
      size_t count = std::min(p.stored.size(), p.name.size() + static_cast<size_t>(kScrambleSpan));
      for (size_t k = 0; k < count; ++k)
        p.stored[k] = kScrambleTable[static_cast<uint8_t>(p.stored[k] + key + static_cast<uint8_t>(k))];
    }
    prepared.push_back(std::move(p));
  }

  // Built apart from the archive because the header, written first, must hold the index size.
  // Offsets count from the first entry's data: stored sizes 100 and 50 put the third entry at 150.
  ByteWriter index;
  uint64_t offset = 0;
  for (size_t i = 0; i < prepared.size(); ++i) {
    const Prepared& p = prepared[i];
    index.I32(static_cast<int32_t>(p.name.size()));
    for (size_t j = 0; j < p.name.size(); ++j) {
      // Names are always scrambled; the flag only covers the data.
      uint8_t shift = NameScrambleOffset(options.key1, options.key2, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
      index.U8(static_cast<uint8_t>(static_cast<uint8_t>(p.name[j]) + shift));
    }
    // The terminator is written unshifted and is not counted in the name length.
    index.U8(0);
    index.I32(0);
    index.I32(static_cast<int32_t>(offset));
    index.I32(static_cast<int32_t>(p.stored.size()));
    index.I32(p.unpacked);
    offset += p.stored.size();
    // Tested after each entry in 64 bits, so the next offset still fits its 32-bit field.
    if (offset + index.size() + kArchiveHeaderSize > 0x7FFFFFFFu) return Fail(error, "archive too large");
  }

  ByteWriter w;
  w.Bytes("KVA");
  w.I32(1);
  w.I32(options.key1);
  w.I32(options.key2);
  w.U8(options.compress ? 1 : 0);
  w.U8(options.scramble ? 1 : 0);
  w.I32(static_cast<int32_t>(prepared.size()));
  for (int k = 0; k < 4; ++k) w.I32(0);
  w.I32(static_cast<int32_t>(index.size()));
  w.Bytes(index.bytes().data(), index.size());
  for (const Prepared& p : prepared) w.Bytes(p.stored.data(), p.stored.size());
  // Assigned only here, so a failed build leaves the caller's buffer untouched.
  archive = std::move(w.bytes());
  return true;
}

bool CollectFolder(const std::string& utf8Folder, std::vector<PackEntry>& entries, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(utf8Folder, ec)) return Fail(error, "no folder " + utf8Folder);
  std::vector<std::string> relative;
  // With ec, an iteration error ends the loop instead of throwing; the check after it tells an
  // error from a normal end. Only regular files are kept, so empty folders leave no trace.
  for (auto it = fs::recursive_directory_iterator(utf8Folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) relative.push_back(fs::relative(it->path(), utf8Folder).generic_string());
  if (ec) return Fail(error, "cannot read " + utf8Folder);
  // Directory order is unspecified; sorting makes entry order, and with it offsets and name
  // shifts, repeatable. It compares plain bytes, so "bg-old/a" comes before "bg/a".
  std::sort(relative.begin(), relative.end());
  for (const std::string& rel : relative) {
    PackEntry e;
    e.name = Utf8ToCp932(rel);
    // Opens the file by its unconverted disk name; the CP932 form is only for the archive.
    if (!ReadFile(utf8Folder + "/" + rel, e.data)) return Fail(error, "cannot read " + rel);
    // Appends without clearing, so entries already in the list stay.
    entries.push_back(std::move(e));
  }
  return true;
}

bool PackFolder(const std::string& utf8Folder, const std::string& utf8Archive, const PackOptions& options,
                std::string* error) {
  std::vector<PackEntry> entries;
  std::vector<uint8_t> archive;
  if (!CollectFolder(utf8Folder, entries, error) || !BuildArchive(entries, options, archive, error)) return false;
  return WriteFile(utf8Archive, archive) || Fail(error, "cannot write " + utf8Archive);
}

// Folders do not matter, but the extension does: "x/a.dat" and "a.dat" share a key.
int32_t ContainerKeyFor(const std::string& utf8Path) { return FileNameKey(Utf8ToCp932(BaseName(utf8Path))); }

bool WrapFile(const std::string& utf8Input, const std::string& utf8Output, const std::string& keyName,
              std::string* error) {
  std::vector<uint8_t> content, container;
  if (!ReadFile(utf8Input, content)) return Fail(error, "cannot read " + utf8Input);
  int32_t key = ContainerKeyFor(keyName.empty() ? utf8Output : keyName);
  if (!WrapScrambledBuffer(content.data(), content.size(), key, container)) return Fail(error, "cannot wrap an empty file");
  return WriteFile(utf8Output, container) || Fail(error, "cannot write " + utf8Output);
}

bool UnwrapFile(const std::string& utf8Input, const std::string& utf8Output, const std::string& keyName,
                std::string* error) {
  std::vector<uint8_t> container, content;
  if (!ReadFile(utf8Input, container)) return Fail(error, "cannot read " + utf8Input);
  // Keyed by the container's current name, so one renamed after wrapping needs its former name as
  // keyName.
  int32_t key = ContainerKeyFor(keyName.empty() ? utf8Input : keyName);
  if (!UnwrapScrambledBuffer(container.data(), container.size(), key, content))
    return Fail(error, utf8Input + " is no readable KVSF container");
  return WriteFile(utf8Output, content) || Fail(error, "cannot write " + utf8Output);
}

bool ListArchive(const std::string& utf8Archive, std::vector<ListedEntry>& entries, bool* compressed, bool* scrambled,
                 std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(utf8Archive, bytes)) return Fail(error, "cannot read " + utf8Archive);
  ArchiveHeader header;
  if (!ParseArchiveHeader(bytes.data(), bytes.size(), header)) return Fail(error, utf8Archive + " is no KVA archive");
  // The index reader takes its keys, flags and limits from this struct, so the header values must
  // be copied in before the call.
  MountedArchive archive;
  archive.key1 = header.key1;
  archive.key2 = header.key2;
  archive.compressed = header.compressed;
  archive.scrambled = header.scrambled;
  archive.entryCount = header.entryCount;
  archive.dataStart = header.dataStart;
  archive.fileSize = static_cast<int64_t>(bytes.size());
  if (!ReadArchiveIndexBytes(bytes.data() + kArchiveHeaderSize, bytes.size() - kArchiveHeaderSize, archive))
    return Fail(error, utf8Archive + " has a damaged index");
  if (compressed) *compressed = header.compressed == 1;
  if (scrambled) *scrambled = header.scrambled == 1;
  // Cleared only after the index was read, so a failure keeps the caller's old list.
  entries.clear();
  for (const ArchiveEntry& e : archive.entries)
    entries.push_back({e.name, e.dataOffset, e.storedSize, e.unpackedSize});
  return true;
}

bool ReadFile(const std::string& utf8Path, std::vector<uint8_t>& bytes) {
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& utf8Path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(utf8Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write error, such as a full disk, still shows in the
  // state tested below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace orv::kvapack
