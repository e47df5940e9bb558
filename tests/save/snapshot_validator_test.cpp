// The whole-block check a load runs before it tears anything down: one
// corrupted record per row is refused, and a block that passes leaves the
// scene as it was (the check runs nothing).
#include <gtest/gtest.h>

#include <functional>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/geometry_snapshot.h"
#include "core/save_block_header.h"
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "scene/node_record.h"
#include "scene/node_tree.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int32_t kOwner = 1234;

// A section's presence word, 32 bits wide: 0 for absent, 1 when the section's fields follow. The
// check refuses other values, as the row with a flag of 2 shows.
void Flag(ByteWriter& out, uint32_t v) { out.U32(v); }

// One record written field by field; each section is absent unless a test
// gives its writer.
struct RecordPlan {
  // Must be one of the owner keys that Valid passes in; the row with owner 77 is refused for want
  // of one.
  int32_t owner = kOwner;
  std::string command = "CreateColor(\"n\",0,0,0,4,4,#FF0000);";
  std::string name = "n";
  std::function<void(ByteWriter&)> textSettings, sprite, text, effect, slider;
  bool unterminatedCommand = false;
  uint32_t size = kLargeRecordBytes;
};

void Section(ByteWriter& out, const std::function<void(ByteWriter&)>& write) {
  if (write) {
    write(out);
  } else {
    Flag(out, 0);
  }
}

// Writes the fields in the order the check reads them. An absent section still takes its flag
// word, so leaving one out or moving it shifts every later field and a row could then be refused
// for the wrong reason.
std::vector<uint8_t> Record(const RecordPlan& plan) {
  ByteWriter out;
  out.I32(plan.owner);
  out.U32(7);
  Section(out, plan.textSettings);
  if (plan.unterminatedCommand) {
    // Fills the record to its stated size without a zero byte, so the search for the command's end
    // reaches the end of the record. The remaining fields are left out because they could supply a
    // terminator.
    out.Bytes(plan.command);
    while (out.size() < plan.size) out.U8('A');
    return out.bytes();
  }
  // Five strings in fixed positions, each closed by four zero bytes; only the first and third
  // carry text from the plan.
  for (const std::string& s : {plan.command, std::string(), plan.name, std::string(), std::string()}) {
    out.Bytes(s);
    out.U32(0);
  }
  out.U32(7);
  for (int i = 0; i < 4; ++i) out.U32(0);
  for (int i = 0; i < 13; ++i) out.I32(i == 6 ? 1 : 0);
  for (int i = 0; i < 4; ++i) Flag(out, 0);  // offset, cube, clip, canvas
  Section(out, plan.sprite);
  Flag(out, 0);  // held image
  Section(out, plan.text);
  for (int i = 0; i < 7; ++i) Flag(out, 0);  // six actions, trail
  Section(out, plan.effect);
  Flag(out, 0);  // sound
  Flag(out, 0);  // movie
  for (int i = 0; i < 3; ++i) out.U32(0);  // slot codes
  Section(out, plan.slider);
  for (int i = 0; i < 4; ++i) Flag(out, 0);  // loop points, image source, choice, sound effect
  std::vector<uint8_t> bytes = out.bytes();
  // Zeros fill the record to its stated size. A plan whose fields need more than that would be cut
  // short here, so a small record suits only plans with few sections.
  bytes.resize(plan.size, 0);
  return bytes;
}

std::vector<uint8_t> Block(const std::vector<RecordPlan>& plans) {
  ByteWriter out;
  out.Bytes("KVSD", 4);
  out.U32(kSaveBlockMarker);
  // Holds the place of the total size, which is known only after the last record and is patched in
  // at offset 8, behind the magic and the marker. A block without records comes to 16 bytes.
  out.U32(0);
  out.U32(static_cast<uint32_t>(plans.size()));
  for (const RecordPlan& plan : plans) {
    const std::vector<uint8_t> record = Record(plan);
    out.U32(plan.size);
    out.Bytes(record.data(), record.size());
  }
  out.PatchU32(8, static_cast<uint32_t>(out.size()));
  return out.bytes();
}

// The writer captures its arguments by value because it runs later, inside Record, when the call
// that made it has ended. A vertex count of 3 or 4 is accepted, 5 is not.
std::function<void(ByteWriter&)> Sprite(int32_t vertexCount, const std::string& reference = "") {
  return [vertexCount, reference](ByteWriter& out) {
    Flag(out, 1);
    out.U32(0);
    out.I32(1);
    out.I32(0);
    out.I32(0);
    out.U8(255);
    out.I32(0x101);
    out.I32(vertexCount);
    for (size_t i = 0; i < kGeometrySnapshotBytes; ++i) out.U8(0);
    Flag(out, reference.empty() ? 0 : 1);  // the image belongs to the node
    if (!reference.empty()) {
      Flag(out, 1);
      out.U16(ImageFormatCapture);
      out.Bytes(reference);
      out.U32(0);
    }
    out.I32(0);
    out.I32(0);
  };
}

// The voice index may equal kSavedGlyphSlots, as the accepting test uses it. The arrays below
// always have their full length, whatever the index.
std::function<void(ByteWriter&)> Text(int32_t voiceIndex) {
  return [voiceIndex](ByteWriter& out) {
    Flag(out, 1);
    for (int i = 0; i < 8; ++i) out.I32(0);
    for (int i = 0; i < 2 * kSavedGlyphSlots; ++i) out.I32(0);
    out.I32(-1);
    out.I32(-1);
    out.U32(0);
    Flag(out, 1);
    out.I32(voiceIndex);
    for (int i = 0; i < kSavedGlyphSlots; ++i) Flag(out, 0);
  };
}

// The 128 values are written whatever the count, so a count of -1 spoils that one field and leaves
// the layout intact.
std::function<void(ByteWriter&)> RainEffect(int32_t count) {
  return [count](ByteWriter& out) {
    Flag(out, 1);
    out.Bytes("Rain");
    out.U32(0);
    out.I32(count);
    for (int i = 0; i < 128; ++i) out.I32(3);
  };
}

// The index may equal the count: 3 of 3 passes, 4 of 3 is refused.
std::function<void(ByteWriter&)> Slider(uint32_t index, uint32_t count) {
  return [index, count](ByteWriter& out) {
    Flag(out, 1);
    out.I32(0x1002);
    out.U32(index);
    out.U32(count);
    out.I32(0);
    out.I32(0);
  };
}

bool Valid(const std::vector<uint8_t>& block, const std::string& saveFolder = "", std::string* why = nullptr) {
  const uint32_t keys[] = {static_cast<uint32_t>(kOwner), 99};
  SnapshotCheck check;
  // Ties image references to this slot: names starting with 0003_ are accepted, and 0004_0000.kvf
  // is refused.
  check.slot = 3;
  check.ownerKeys = keys;
  check.saveFolder = saveFolder;
  std::string ignored;
  return ValidateSceneSnapshot(block, check, why ? why : &ignored);
}

TEST(SnapshotValidator, AcceptsWellFormedRecordsOfEverySectionUsed) {
  RecordPlan full;
  full.sprite = Sprite(4, "images\\0003_0000.kvf");
  full.text = Text(kSavedGlyphSlots);
  full.effect = RainEffect(5);
  full.slider = Slider(3, 3);
  RecordPlan triangle;
  // Mixing a small record with a large one shows that each record is stepped over by its own
  // stated size.
  triangle.sprite = Sprite(3);
  triangle.size = kSmallRecordBytes;
  std::string why;
  EXPECT_TRUE(Valid(Block({full, triangle}), "", &why)) << why;
  EXPECT_TRUE(Valid(Block({}), "", &why)) << why;
}

TEST(SnapshotValidator, RefusesEachCorruptedRecord) {
  struct Row {
    const char* what;
    // Applied to the plan before the block is built, for faults inside a record; patch alters the
    // finished bytes, for faults in the header or the sizes. Each row sets one of them and leaves
    // the other null.
    std::function<void(RecordPlan&)> change;
    std::function<void(std::vector<uint8_t>&)> patch;
  };
  const auto command = [](const char* text) { return [text](RecordPlan& s) { s.command = text; }; };
  const std::vector<Row> rows = {
      {"wrong marker", nullptr, [](std::vector<uint8_t>& b) { b[4] ^= 1; }},
      {"record size past the end", nullptr, [](std::vector<uint8_t>& b) { b[17] = 0x80; }},
      {"record size below the minimum", nullptr,
       [](std::vector<uint8_t>& b) {
         // The first record's size starts at offset 16, behind the 16-byte header, low byte first.
         // These bytes make it 4 * 256 = 1024.
         b[16] = 0;
         b[17] = 4;
         b[18] = 0;
       }},
      {"block size", nullptr, [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"record count", nullptr, [](std::vector<uint8_t>& b) { b[12] = 2; }},
      {"flag of 2", [](RecordPlan& s) { s.textSettings = [](ByteWriter& out) { out.U32(2); }; }, nullptr},
      {"string without end", [](RecordPlan& s) { s.unterminatedCommand = true; }, nullptr},
      {"vertexCount 5", [](RecordPlan& s) { s.sprite = Sprite(5); }, nullptr},
      {"slider index above its count", [](RecordPlan& s) { s.slider = Slider(4, 3); }, nullptr},
      {"voice index 2049", [](RecordPlan& s) { s.text = Text(2049); }, nullptr},
      {"layer effect count -1", [](RecordPlan& s) { s.effect = RainEffect(-1); }, nullptr},
      {"reference leaving the images folder",
       [](RecordPlan& s) { s.sprite = Sprite(4, "images\\..\\x"); }, nullptr},
      {"absolute reference", [](RecordPlan& s) { s.sprite = Sprite(4, "/etc/x"); }, nullptr},
      {"another slot's image", [](RecordPlan& s) { s.sprite = Sprite(4, "images\\0004_0000.kvf"); }, nullptr},
      {"unknown owner key", [](RecordPlan& s) { s.owner = 77; }, nullptr},
      {"Load(3,TRUE);", command("Load(3,TRUE);"), nullptr},
      {"System", command("System(\"OPEN:x\");"), nullptr},
      {"Save(1);", command("Save(1);"), nullptr},
      {"WriteFile", command("WriteFile(\"x\",\"y\");"), nullptr},
      {"Exit();", command("Exit();"), nullptr},
      {"Wait(1);", command("Wait(1);"), nullptr},
      {"a script function", command("CreateColour(1);"), nullptr},
  };
  const int64_t nodes = LiveNodeCount();
  for (const Row& row : rows) {
    // A fresh plan for each row, so the one change is the only difference from a record that
    // passes.
    RecordPlan plan;
    if (row.change) row.change(plan);
    std::vector<uint8_t> block = Block({plan});
    if (row.patch) row.patch(block);
    std::string why;
    EXPECT_FALSE(Valid(block, "", &why)) << row.what;
    EXPECT_FALSE(why.empty()) << row.what;
  }
  EXPECT_EQ(LiveNodeCount(), nodes) << "the check made nodes";
}

TEST(SnapshotValidator, GeneratedImagesMustReadAsRawImages) {
  test::TempDir save;
  RecordPlan plan;
  plan.sprite = Sprite(4, "images\\0003_0001.kvf");
  // The block stays the same through the whole test while the file on disk changes, so each
  // verdict comes from the file alone. The backslash in the reference stands for a folder
  // separator under the save folder.
  const std::vector<uint8_t> block = Block({plan});
  EXPECT_FALSE(Valid(block, save.path())) << "missing file";
  save.Write("images/0003_0001.kvf", "not an image");
  EXPECT_FALSE(Valid(block, save.path())) << "not a raw image";
  Image* image = CreateBlankImage(4, 2, 0x123456, 255);
  ASSERT_NE(image, nullptr);
  const std::vector<uint8_t> bytes = EncodeRawImage(image);
  ASSERT_FALSE(bytes.empty());
  // The encoded bytes are a vector of their own, so the image can go before they are written out.
  ReleaseImage(&image);
  save.Write("images/0003_0001.kvf", std::string(bytes.begin(), bytes.end()));
  std::string why;
  EXPECT_TRUE(Valid(block, save.path(), &why)) << why;
  // The image is read under the save folder only: the same name elsewhere does not count.
  test::TempDir other;
  EXPECT_FALSE(Valid(block, other.path()));
}

}  // namespace
}  // namespace orv
