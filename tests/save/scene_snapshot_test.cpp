// The frames block: which nodes it holds, the record sizes, the generated
// images, the node paths and the slot codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/image_object.h"
#include "scene/node_flags.h"
#include "scene/node_full_path.h"
#include "scene/slot_codes.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "snapshot_fixture.h"
#include "support/child_run.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv::testing_scripts {
namespace {

// Looks at the saved block mainly from the writing side: a scene is built, Snapshot returns its
// bytes, and SplitBlock and ParseNodeRecord take them apart. Other tests cover the node paths and
// the slot codes by themselves. Repeatability is checked first within one process and then across
// two, where WritesTheFramesOfAFixedScene doubles as the program of the child processes and learns
// from an environment variable where to write. Only the last test loads a scene back.
TEST_F(SnapshotTest, VisibleNodesAreSavedWithTheirRecordSizes) {
  // 1990 letters and the rest of the statement together pass the 2000 bytes checked below.
  const std::string longText(1990, 'A');
  RunStatements(
      "  CreateColor(\"a\", 0, 0, 0, 4, 4, #FF0000);\n"
      "  CreateColor(\"b\", 0, 0, 0, 4, 4, #00FF00);\n"
      "  CreateColor(\"hid\", 0, 0, 0, 4, 4, #0000FF);\n"
      "  CreateColor(\"c\", 0, 0, 0, 4, 4, #FFFFFF);\n"
      "  CreateText(\"t\", 5, 10, 20, AUTO, 100, \"ABC\");\n"
      // A text with an active trail and a 2000-byte command text fits no fixed size.
      "  CreateText(\"long\", 5, 10, 20, AUTO, 100, \"" + longText + "\");\n"
      "  SetBlur(\"long\", TRUE, 128, 500, 10);\n");
  ASSERT_EQ(HideNodes("hid", Owner()), 1);
  ASSERT_NE(At("long"), nullptr);
  ASSERT_GE(At("long")->commandText.size(), 2000u);
  ASSERT_EQ(At("long")->trail.active, 1);
  const std::vector<uint8_t> block = Snapshot();
  const std::vector<BlockRecord> records = SplitBlock(block);
  ASSERT_EQ(records.size(), 5u) << "the hidden node is left out";
  // The records follow the order of creation: three colours, the short text, the long one. A
  // record too big for both fixed sizes grows in whole steps of kRecordSizeStep.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].size, kSmallRecordBytes);
  EXPECT_EQ(records[3].size, kLargeRecordBytes);
  EXPECT_GT(records[4].size, kLargeRecordBytes);
  EXPECT_EQ(records[4].size % kRecordSizeStep, 0u);

  // The head as it lies on disk: magic, marker, total size, count (little-endian).
  ASSERT_GE(block.size(), 16u);
  const uint32_t total = static_cast<uint32_t>(block.size());
  // The total covers the whole block, head included, low byte first: 0x1234 would be stored as 34
  // 12 00 00. The final 5 is the record count, without the hidden node.
  const std::vector<uint8_t> head = {'K', 'V', 'S', 'D', 0xC4, 0x22, 0xF1, 0xF1,
                                     uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24),
                                     5, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 16), head);
}

TEST_F(SnapshotTest, ImagesThatExistInNoFileAreStoredWithTheSlot) {
  RunStatements(
      "  CreateColor(\"plain\", 0, 0, 0, 4, 4, #FF0000);\n"
      "  CreateColor(\"one\", 0, 0, 0, 4, 4, #00FF00);\n"
      "  CreateColor(\"two\", 0, 0, 0, 6, 2, #0000FF);\n");
  // Captured pictures: the format of a capture marks them as made by the engine.
  for (const char* name : {"one", "two"}) {
    SceneLockGuard lock;
    At(name)->sprite->image->format = ImageFormatCapture;
  }
  std::vector<GeneratedImage> images;
  const std::vector<uint8_t> block = Snapshot(3, &images);
  ASSERT_EQ(images.size(), 2u);
  // The first number is the slot, the second counts the stored pictures only: plain has none and
  // uses up no number, so one gets 0000.
  EXPECT_EQ(images[0].name, "images\\0003_0000.kvf");
  EXPECT_EQ(images[1].name, "images\\0003_0001.kvf");
  Image* second = DecodeRawImage(images[1].bytes.data(), images[1].bytes.size());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->height, 2);
  // A pixel of the second row; #0000FF comes back with a full alpha byte on top.
  EXPECT_EQ(second->rowTable[1][1], 0xFF0000FFu);
  // The decoded picture belongs to no node, so the test releases it.
  ReleaseImage(&second);
  // The records name them.
  const std::vector<BlockRecord> records = SplitBlock(block);
  ASSERT_EQ(records.size(), 3u);
  // One object serves both parses, so the second must replace what the first left.
  ParsedNodeRecord r;
  std::string why;
  ASSERT_TRUE(ParseNodeRecord(records[0].bytes, r, &why)) << why;
  EXPECT_FALSE(r.sprite.image.generated);
  ASSERT_TRUE(ParseNodeRecord(records[2].bytes, r, &why)) << why;
  EXPECT_TRUE(r.sprite.image.generated);
  EXPECT_EQ(r.sprite.image.reference, "images\\0003_0001.kvf");
  EXPECT_EQ(r.sprite.image.format, ImageFormatCapture);
}

TEST_F(SnapshotTest, NodePathsJoinTheNamesBelowTheRoot) {
  RunStatements(
      "  CreateColor(\"top\", 0, 0, 0, 4, 4, #FF0000);\n"
      "  CreateColor(\"a\", 0, 0, 0, 4, 4, #FF0000);\n"
      "  CreateColor(\"a/b\", 0, 0, 0, 4, 4, #FF0000);\n"
      "  CreateColor(\"a/b/c\", 0, 0, 0, 4, 4, #FF0000);\n");
  SceneLockGuard lock;
  std::string path;
  EXPECT_TRUE(NodeFullPath(At("top"), path, 256));
  EXPECT_EQ(path, "top");
  EXPECT_TRUE(NodeFullPath(At("a/b/c"), path, 256));
  EXPECT_EQ(path, "a/b/c");
  EXPECT_TRUE(NodeParentPath(At("a/b/c"), path, 256));
  EXPECT_EQ(path, "a/b");
  // A node right below the root has an empty parent path and still succeeds, while the root itself
  // is refused. An empty string alone therefore does not tell failure; the result does.
  EXPECT_TRUE(NodeParentPath(At("top"), path, 256));
  EXPECT_EQ(path, "");
  EXPECT_FALSE(NodeFullPath(FindRootNode(Owner()), path, 256)) << "a root has no path";
  EXPECT_FALSE(NodeFullPath(nullptr, path, 256));
  // The limit counts the terminating zero: a/b/c has 5 characters and needs 6 bytes. A refusal
  // leaves the path empty, not cut short.
  EXPECT_FALSE(NodeFullPath(At("a/b/c"), path, 5)) << "5 bytes do not hold a/b/c";
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(NodeFullPath(At("a/b/c"), path, 6));
}

TEST(SlotCodes, EverySavedCodeRoundTripsAndOthersGiveNone) {
  const uint32_t saved[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x2001, 0x2002, 0x2003, 0x2004,
                            0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006, 0x4001, 0x6001};
  for (uint32_t code : saved) {
    EXPECT_EQ(SlotToCode(code), code);
    EXPECT_EQ(CodeToSlot(SlotToCode(code)), code);
  }
  // 0x1005 lies just past the run 0x1001 to 0x1004. The two directions fail differently:
  // SlotToCode gives 0 and CodeToSlot gives kSlotNone.
  for (uint32_t other : {0u, 0x1005u, 0x7001u, 0x7002u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SlotToCode(other), 0u) << other;
    EXPECT_EQ(CodeToSlot(other), kSlotNone) << other;
  }
}

// Also shows that taking a snapshot does not change what the next one saves.
TEST_F(SnapshotTest, TwoSnapshotsOfOneSceneAreEqual) {
  RunStatements(
      "  CreateColor(\"a\", 3, 10, 20, 4, 4, #FF0000);\n"
      "  CreateText(\"t\", 5, 10, 20, AUTO, 100, \"ABC\");\n");
  EXPECT_EQ(Snapshot(), Snapshot());
}

// Two processes that build one scene under a fake clock and a seeded
// generator write the same frames block: nothing of a run (an address, a
// time, an unwritten byte) reaches it.
constexpr const char* kSceneDumpVariable = "ORV_SCENE_DUMP_FILE";

TEST_F(SnapshotTest, WritesTheFramesOfAFixedScene) {
  Write("pic.png", test::MakePng(16, 16, 2, 8, false, [](int x, int y, int c) -> unsigned {
          return c == 0 ? x * 16u : c == 1 ? y * 16u : 99u;
        }));
  // The seed and the fake clock are set before the scene is built, so both processes start from
  // the same values.
  SeedRandom(1234);
  RunHere({});
  FakeClock clock(5000, true);
  ScopedClock installed(&clock);
  RunHere({"CreateColor(\"a\", 3, 10, 20, 4, 4, #FF0000);", "CreateColor(\"a/b\", 4, 1, 2, 8, 8, #00FF00);",
           "CreateTexture(\"tex\", 1, 0, 0, \"pic.png\");", "DrawEffect(\"tex\", 1000, \"Ripple\", 1000, 1000, );",
           "CreateEffect(\"rain\", 5, 0, 100, 100, 50, \"Rain\");",
           "CreateText(\"t\", 5, 10, 20, AUTO, 100, \"AB<K>CD\");", "SetBlur(\"t\", TRUE, 4, 500, 10);",
           "Move(\"a\", 1000, 300, 200);", "BezierMove(\"a/b\", 1000, (100,100){300,-100}{600,400}(800,100));",
           "Fade(\"tex\", 1000, 300);", "Shake(\"a\", 1000, 10, 12, 0, 2, 200);",
           "CreateWindow(\"win\", 3, 100, 50, 200, 100, TRUE);", "CreateCamera(\"cam\", 10, 20, 300);"});
  const std::vector<uint8_t> frames = Snapshot();
  // The seven are a, a/b, tex, rain, t, win and cam. Actions, blur and DrawEffect add to a node's
  // record and make none of their own.
  ASSERT_EQ(SplitBlock(frames).size(), 7u);
  // In an ordinary run the variable is unset and the test ends with the count above.
  if (const char* out = std::getenv(kSceneDumpVariable)) {
    // Binary mode keeps the bytes from being changed by newline translation.
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
  }
}

std::string RunSceneDumpChild(const std::string& out) {
  // The name must match the test above exactly, or the child would not run it. The path is given
  // twice: to the child through the variable and to the helper.
  return test::RunTestInChild("SnapshotTest.WritesTheFramesOfAFixedScene",
                              {std::string(kSceneDumpVariable) + "=" + out}, out);
}

TEST(SceneSnapshotDump, TwoProcessesWriteTheSameBytes) {
  test::TempDir dir;
  const std::string a = RunSceneDumpChild(dir.Path("a.bin"));
  const std::string b = RunSceneDumpChild(dir.Path("b.bin"));
  // 16 bytes are the bare head. Without this check two empty results would count as equal.
  ASSERT_GT(a.size(), 16u) << "the first process wrote no frames block";
  ASSERT_EQ(a.size(), b.size());
  // Finds the first differing byte for the message; the sizes are equal by now, so one bound
  // serves both.
  size_t at = 0;
  while (at < a.size() && a[at] == b[at]) ++at;
  EXPECT_EQ(at, a.size()) << "the blocks differ first at byte " << at;
}

// Includes a child below another node, which has to come back under its parent.
TEST_F(SnapshotTest, ColourAndTextNodesRoundTrip) {
  RunStatements(
      "  CreateColor(\"a\", 3, 10, 20, 4, 4, #FF0000);\n"
      "  CreateColor(\"a/b\", 4, 1, 2, 8, 8, #00FF00);\n"
      "  CreateText(\"t\", 5, 10, 20, AUTO, 100, \"ABC\");\n");
  ExpectRoundTrip();
}

}  // namespace
}  // namespace orv::testing_scripts
