/*
 * Tests archives from packing to reading. The kvapack library builds them in a temporary game
 * folder, MountArchives scans that folder, and FileStream then resolves a path such as
 * bg/title.png to the entry title.png of bg.kva. Open and Read stream an entry's stored bytes,
 * while ReadAll delivers the unpacked content. Mounted archives and preloaded files are global: a
 * second mount returns 0 until UnmountArchives has run, so loops that rewrite an archive unmount
 * at the end of each round.
 */
#include "core/archive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/preload_table.h"
#include "kvapack.h"
#include "platform/byte_reader.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using kvapack::PackEntry;
using kvapack::PackOptions;

// "表" (0x95 0x5C): a double-byte character whose trail byte is a backslash.
const std::string kHyo = "\x95\x5C";

// A linear congruential generator, so one seed gives the same bytes again and a test can rebuild
// its expected data. The top byte is used because the low bits of such a generator repeat after
// short periods. The result hardly compresses.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> Text(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Failing to open and failing to read both give "<fail>", which no test uses as content. The text
// is copied because the stream ends with this function.
std::string ReadAll(std::string_view path) {
  FileStream s;
  if (!OpenFileStream(s, path) || !s.ReadAll()) return "<fail>";
  return std::string(s.View());
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class ArchiveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A mount left over from one test would make the next test's MountArchives return 0.
    UnmountArchives();
    UnloadPreloadedFile("");
  }
  void Pack(const std::string& archiveName, const std::vector<PackEntry>& entries, const PackOptions& options = {}) {
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed assertion here leaves only this helper; the calling test goes on to its own mount
    // check.
    ASSERT_TRUE(kvapack::BuildArchive(entries, options, bytes, &error)) << error;
    game.Write(archiveName, AsString(bytes));
  }
  test::TempGameDir game;
};

TEST_F(ArchiveTest, PackedFolderReadsBitExactUnderEverySpelling) {
  const std::vector<uint8_t> title = Noise(10000, 1), face = Noise(300, 2), hyo = Noise(5000, 3);
  // The loose files lie in a folder of their own, so a path under bg/ can only be answered by the
  // archive.
  test::TempDir source;
  source.Write("title.png", AsString(title));
  source.Write("Sub/Face.PNG", AsString(face));
  source.Write(kHyo + ".png", AsString(hyo));

  struct Options {
    bool compress, scramble;
  } optionSets[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Options& o : optionSets) {
    SCOPED_TRACE(testing::Message() << "compress " << o.compress << " scramble " << o.scramble);
    PackOptions options;
    options.compress = o.compress;
    options.scramble = o.scramble;
    std::string error;
    ASSERT_TRUE(kvapack::PackFolder(source.path(), game.Path("bg.kva"), options, &error)) << error;
    ASSERT_EQ(MountArchives(), 1);
    ASSERT_EQ(MountedArchives().size(), 1u);
    EXPECT_EQ(MountArchives(), 0) << "mounting twice";

    for (const char* path : {"bg/title.png", "BG\\Title.PNG", "./bg/title.png", ".\\Bg/TITLE.png"})
      EXPECT_EQ(ReadAll(path), AsString(title)) << path;
    EXPECT_EQ(ReadAll("bg/sub/face.png"), AsString(face));
    EXPECT_EQ(ReadAll("BG\\SUB\\FACE.PNG"), AsString(face));
    // The second byte of this character equals a backslash. A split at every 0x5C byte would cut
    // the name in two and miss the entry.
    EXPECT_EQ(ReadAll("bg/" + kHyo + ".png"), AsString(hyo));
    EXPECT_EQ(ReadAll("bg\\" + kHyo + ".PNG"), AsString(hyo));
    EXPECT_EQ(ReadAll("bg/title"), "<fail>") << "names compare whole, not as a prefix";
    EXPECT_EQ(ReadAll("bg/title.png.bak"), "<fail>");
    UnmountArchives();
  }
}

TEST_F(ArchiveTest, StreamingReadsStayInsideTheEntry) {
  // The second entry is there to be hit: a read running past the end of the first would deliver
  // its bytes.
  const std::vector<uint8_t> first = Noise(6000, 4), second = Noise(100, 5);
  Pack("data.kva", {{"first.bin", first}, {"second.bin", second}});
  ASSERT_EQ(MountArchives(), 1);

  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "data/first.bin"), 1);
  ASSERT_NE(s.archiveEntry, nullptr);
  ASSERT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 6000);
  // Chunks across the end of the scrambled head (name length + 4096).
  std::vector<uint8_t> got(first.size());
  size_t at = 0;
  // The scrambled head of first.bin ends at 9 + 4096 = 4105. The third chunk covers 4000 to 4149
  // and so crosses from scrambled to plain bytes in one read.
  for (size_t chunk : {1000, 3000, 150, 1850}) {
    ASSERT_EQ(s.Tell(), static_cast<int32_t>(at));
    ASSERT_EQ(s.Read(got.data() + at, 1, chunk), chunk);
    at += chunk;
  }
  EXPECT_EQ(got, first);
  std::vector<uint8_t> more(500, 0xEE);
  EXPECT_EQ(s.Read(more.data(), 1, more.size()), 0u) << "nothing past the entry, not the next one";
  // Seeking from the end counts backwards with a positive offset, unlike fseek: 10 stands ten
  // bytes before the end.
  ASSERT_EQ(s.Seek(10, 2), 0);
  EXPECT_EQ(s.Read(more.data(), 1, more.size()), 10u);
  EXPECT_TRUE(std::equal(more.begin(), more.begin() + 10, first.end() - 10));
  // Position 4100 is five bytes before the end of the scrambled head, so after a seek the
  // unscrambling must follow the position in the entry and not the number of bytes read so far.
  ASSERT_EQ(s.Seek(4100, 0), 0);
  EXPECT_EQ(s.Read(more.data(), 4, 3), 3u);
  EXPECT_TRUE(std::equal(more.begin(), more.begin() + 12, first.begin() + 4100));
  EXPECT_EQ(s.Seek(-10, 0), 0);
  EXPECT_EQ(s.Read(more.data(), 1, 5), 0u) << "nothing before the entry either";
  // Entries are read-only: writing, creating and deleting through the stream all report 0.
  EXPECT_EQ(s.Write(more.data(), 1, 1), 0u);
  EXPECT_EQ(s.CreateForWrite(), 0);
  EXPECT_EQ(s.Delete(), 0);
}

// A game folder whose absolute path is longer than the system takes in one
// call: archives are opened by their name in the folder, so they still mount
// and read.
TEST_F(ArchiveTest, MountsAndReadsInAFolderDeeperThanAPathCanName) {
  const std::string level(200, 'd');
  // Keeps a handle on the starting folder, so the way back needs no path.
  const int root = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  int depth = 0;
  // Each level adds 201 characters and is entered by its own short name, because no single call
  // could take the whole path. With a limit of 4096 and a start of 30 characters the loop makes 21
  // levels.
  for (size_t length = game.path().size(); length <= PATH_MAX; length += level.size() + 1, ++depth) {
    ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(level.c_str()), 0);
  }
  // The working folder was changed by direct system calls, so listings taken before must not
  // answer for the new place. The same holds after the climb back.
  InvalidateDiskListings();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvapack::BuildArchive({{"deep.txt", Text("far down")}}, PackOptions{true, true}, bytes, nullptr));
  {
    // Opened by its bare name so that the archive lands in the deepest folder, where the scan has
    // to find it.
    FILE* f = std::fopen("bg.kva", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  EXPECT_EQ(MountArchives(), 1);
  EXPECT_EQ(MountedArchives().size(), 1u) << "mounted, not reported damaged";
  EXPECT_EQ(ReadAll("bg/deep.txt"), "far down");
  UnmountArchives();
  // Climb back out, removing each level (the whole path is too long for one call).
  ASSERT_EQ(::unlink("bg.kva"), 0);
  for (; depth > 0; --depth) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(level.c_str()), 0);
  }
  ASSERT_EQ(::fchdir(root), 0);
  ::close(root);
  InvalidateDiskListings();
}

TEST_F(ArchiveTest, CompressedEntryStreamsItsStoredBytes) {
  const std::vector<uint8_t> content(8000, 'k');
  Pack("se.kva", {{"a.wav", content}}, PackOptions{true, true});
  ASSERT_EQ(MountArchives(), 1);
  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "se/a.wav"), 1);
  ASSERT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 8000) << "open reports the unpacked size";
  std::vector<uint8_t> stored(8000);
  size_t n = s.Read(stored.data(), 1, stored.size());
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 8000u) << "read delivers the (shorter) compressed bytes";
  std::vector<uint8_t> back(8000);
  // Read has already removed the scrambling but does not inflate, so the bytes it gives must form
  // a complete zlib stream.
  EXPECT_TRUE(InflateMemory(back.data(), back.size(), stored.data(), n)) << "descrambled zlib stream";
  EXPECT_EQ(back, content);
}

// A 3 MB zlib stream that claims 2 GB: the output follows what the stream
// really yields, so the false claim is found without committing the 2 GB.
TEST_F(ArchiveTest, FalseUnpackedSizeCostsOnlyTheRealData) {
  // Noise keeps the packed data near 3 MB. Deflate can expand about 1032 times at most, so 3 MB
  // could give some 3 GB and a claim of just under 2 GB cannot be ruled out at mounting.
  const std::vector<uint8_t> noise = Noise(3u << 20, 9);
  const int32_t claim = 0x7FFF0000;
  Pack("big.kva", {{"a.bin", noise}}, PackOptions{true, false});
  std::string archive = test::ReadFileBytes(game.Path("big.kva"));
  // The header takes 41 bytes, the name length 4 and the name a.bin 5; 13 more bytes of the record
  // come before the field, which puts it at offset 63. It is overwritten in little-endian order.
  const size_t unpackedField = 41 + 4 + 5 + 1 + 4 + 4 + 4;  // the one record's unpacked size
  for (int k = 0; k < 4; ++k) archive[unpackedField + k] = static_cast<char>(claim >> (8 * k));
  game.Write("big.kva", archive);

  uLongf packedLength = compressBound(noise.size());
  std::vector<uint8_t> packed(packedLength);
  ASSERT_EQ(compress(packed.data(), &packedLength, noise.data(), noise.size()), Z_OK);
  // The same false claim in a loose container file, built by hand, since such a file is read
  // without any archive.
  ByteWriter container;
  container.Bytes("KVSF");
  container.I32(claim);
  container.I32(0);  // nothing scrambled
  container.I32(1);
  container.Bytes(packed.data(), packedLength);
  game.Write("big.kvf", AsString(container.bytes()));

  ASSERT_EQ(MountArchives(), 1);
  ASSERT_EQ(MountedArchives().size(), 1u) << "the claim is within what a stream of this size may give";
  for (const char* path : {"big/a.bin", "big.kvf"}) {
    const size_t growth = test::PeakResidentGrowth([&] {
      FileStream s;
      ASSERT_EQ(OpenFileStream(s, path), 1);
      EXPECT_EQ(s.ReadAll(), 0) << path << ": the stream ends long before its claim";
    });
    // The bound of 256 MB leaves ample room for the real 3 MB and is far below the claim, so
    // reserving and touching the claimed size at once would exceed it.
    EXPECT_LT(growth, size_t{256} << 20) << path;
  }
}

TEST_F(ArchiveTest, PreloadedFileShadowsTheArchiveUntilUnloaded) {
  game.Write("bg/title.png", "loose");
  // Preloading happens while only the loose file exists. That file is still on disk at the end,
  // yet the last read gives "packed": for a path with a folder the archive goes before the disk.
  ASSERT_EQ(PreloadFile("bg/title.png", false), 1);
  Pack("bg.kva", {{"title.png", Text("packed")}});
  ASSERT_EQ(MountArchives(), 1);
  EXPECT_EQ(ReadAll("bg/title.png"), "loose");
  EXPECT_EQ(ReadAll("BG/TITLE.PNG"), "loose");
  ASSERT_EQ(UnloadPreloadedFile("bg/title.png"), 1);
  EXPECT_EQ(ReadAll("bg/title.png"), "packed");
}

TEST_F(ArchiveTest, LookupRules) {
  // "ab.txt" and "ba.txt" have one name hash (it ignores the letters' order).
  Pack("bg.kva", {{"a.txt", Text("in bg")}, {"config.txt", Text("packed config")}, {"ab.txt", Text("ab")},
                  {"ba.txt", Text("ba")}});
  // A precondition of the ab.txt and ba.txt cases: without equal hashes they would not show that
  // names are compared as well.
  ASSERT_EQ(HashEntryName("ab.txt"), HashEntryName("ba.txt"));
  // a.txt is in both archives with different text, so the answer shows which one was searched
  // first; only.txt is found in this one alone.
  Pack("data.kva", {{"a.txt", Text("in data")}, {"only.txt", Text("only data")}});
  game.Write("config.txt", "loose config");
  ASSERT_EQ(MountArchives(), 1);
  ASSERT_EQ(MountedArchives().size(), 2u);
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"data/a.txt", "in data"},        // the archive named after the folder wins
      {"bg/a.txt", "in bg"},
      {"other/a.txt", "in bg"},         // else the first mounted (sorted scan)
      {"bg/only.txt", "only data"},     // found by the search over every archive
      {"config.txt", "loose config"},   // a bare name is never looked up in archives
      {"./config.txt", "loose config"},
      {"bg/config.txt", "packed config"},
      {"bg/ab.txt", "ab"},              // the name tells entries of one hash apart
      {"bg/ba.txt", "ba"},
      {"/a.txt", "<fail>"},             // empty folder
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.path), c.expected) << c.path;
}

TEST_F(ArchiveTest, DamagedArchivesAreSkippedAndOthersMount) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(kvapack::BuildArchive({{"a.txt", Text("alpha")}, {"b.txt", Noise(200, 6)}}, PackOptions{true, true}, good));
  game.Write("good.kva", AsString(good));
  const size_t indexEnd = good.size() - 0;  // every cut below the full size loses data
  // The cuts fall at the borders of the format: an empty file, inside the header, one byte short
  // of it, the header alone, after the first name length, inside the first record, and one byte
  // short of the end.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, size_t{41}, size_t{45}, size_t{60}, indexEnd - 1}) {
    game.Write("cut.kva", AsString(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))));
    ASSERT_EQ(MountArchives(), 1) << cut;
    EXPECT_EQ(MountedArchives().size(), 1u) << "a truncated archive is not mounted, cut at " << cut;
    EXPECT_EQ(ReadAll("good/a.txt"), "alpha");
    UnmountArchives();
  }
  // Each patch overwrites one little-endian 32-bit field of an otherwise good archive, so a
  // refusal can be traced to that field. good.kva still mounts beside it, which is why the count
  // stays 1.
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
  } patches[] = {
      {"version", 3, 2},
      {"entry count huge", 17, 0x7FFFFFFF},
      {"entry count negative", 17, -1},
      {"data start negative", 37, -100},
      {"data start beyond the file", 37, 0x10000000},
      {"name length beyond the limit", 41, 300},
      {"name length negative", 41, -2},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 4; ++k) bad[p.offset + static_cast<size_t>(k)] = static_cast<uint8_t>(p.value >> (8 * k));
    game.Write("cut.kva", AsString(bad));
    ASSERT_EQ(MountArchives(), 1);
    EXPECT_EQ(MountedArchives().size(), 1u) << p.what;
    UnmountArchives();
  }
  // Every single bit flip is survived: mounted or not, reads fail or succeed cleanly.
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bad = good;
    // One bit is flipped in each byte, and which one moves with the offset: byte 10 gets bit 10 %
    // 8 = 2, the mask 4.
    bad[at] ^= static_cast<uint8_t>(1u << (at % 8));
    game.Write("cut.kva", AsString(bad));
    ASSERT_EQ(MountArchives(), 1);
    // The results are ignored on purpose, since a flip may or may not hit something that matters;
    // the reads only have to return.
    ReadAll("cut/a.txt");
    ReadAll("cut/b.txt");
    UnmountArchives();
  }
}

TEST_F(ArchiveTest, PackerRefusesBadNamesAndListsWhatItPacked) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Names are compared without regard to case, so these two would be one entry. The next two calls
  // try a name that is too long and an empty one.
  EXPECT_FALSE(kvapack::BuildArchive({{"A.txt", Text("1")}, {"a.TXT", Text("2")}}, {}, bytes, &error));
  EXPECT_FALSE(kvapack::BuildArchive({{std::string(260, 'n'), Text("1")}}, {}, bytes, &error));
  EXPECT_FALSE(kvapack::BuildArchive({{"", Text("1")}}, {}, bytes, &error));

  ASSERT_TRUE(kvapack::BuildArchive({{"Sub/X.txt", Text("xyz")}, {"e.txt", {}}}, PackOptions{false, true}, bytes));
  game.Write("list.kva", AsString(bytes));
  std::vector<kvapack::ListedEntry> listed;
  // Both flags start at the opposite of what is expected, so the checks fail if ListArchive does
  // not set them.
  bool compressed = true, scrambled = false;
  ASSERT_TRUE(kvapack::ListArchive(game.Path("list.kva"), listed, &compressed, &scrambled, &error)) << error;
  EXPECT_FALSE(compressed);
  EXPECT_TRUE(scrambled);
  ASSERT_EQ(listed.size(), 2u);
  // Names are stored in lower case with backslashes. Offsets count from the start of the data, so
  // the entry after the 3 bytes of xyz is at 3.
  EXPECT_EQ(listed[0].name, "sub\\x.txt");
  EXPECT_EQ(listed[0].storedSize, 3);
  EXPECT_EQ(listed[1].name, "e.txt");
  EXPECT_EQ(listed[1].offset, 3);
  ASSERT_EQ(MountArchives(), 1);
  EXPECT_EQ(ReadAll("list/SUB/x.txt"), "xyz");
  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "list/e.txt"), 1);
  EXPECT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 0) << "an empty entry opens with size 0";
}

TEST_F(ArchiveTest, WrapAndUnwrapFiles) {
  game.Write("in.bin", AsString(Noise(7000, 7)));
  std::string error;
  ASSERT_TRUE(kvapack::WrapFile(game.Path("in.bin"), game.Path("val.kvf"), "", &error)) << error;
  EXPECT_EQ(ReadAll("val.kvf"), AsString(Noise(7000, 7))) << "the engine reads the container with its own name key";
  ASSERT_TRUE(kvapack::UnwrapFile(game.Path("val.kvf"), game.Path("out.bin"), "", &error)) << error;
  EXPECT_EQ(game.Read("out.bin"), AsString(Noise(7000, 7)));
  // A file that is not a container is refused instead of being copied through unchanged.
  EXPECT_FALSE(kvapack::UnwrapFile(game.Path("in.bin"), game.Path("out2.bin"), "", &error));
}

}  // namespace
}  // namespace orv
