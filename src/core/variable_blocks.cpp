// The KVSG ("#" variables) and KVSL ("$" variables) save blocks: a 16-byte
// header (magic, marker, total size, record count) and one 1024-byte slot per
// used record: type, name, 4 zeros, value, text, 4 zeros, key, 4 zeros.
#include <cstring>

#include "platform/byte_reader.h"
#include "platform/cp932.h"
#include "core/save_block_header.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"
#include "core/variable_store_internal.h"

namespace orv {

using namespace variable_store_internal;

namespace {

// Fixed part of a slot: type, value and the three 4-byte zero fields.
constexpr size_t kSlotFixedBytes = 21;

void WriteSlot(ByteWriter& out, const ScriptVariable& r) {
  size_t start = out.size();
  std::string_view name = CutOnCharBoundary(r.name, kVariableNameMax);
  std::string_view key = CutOnCharBoundary(r.key, kVariableKeyMax);
  // A long text is cut (on a character boundary) so that the record stays in its slot.
  std::string_view text = CutOnCharBoundary(r.text, kVariableSlotSize - kSlotFixedBytes - name.size() - key.size());
  out.U8(r.type);
  out.Bytes(name);
  out.U32(0);
  out.F64(r.value);
  out.Bytes(text);
  out.U32(0);
  out.Bytes(key);
  out.U32(0);
  out.bytes().resize(start + kVariableSlotSize, 0);
}

std::vector<uint8_t> Serialize(VariableHalf which, const char* magic) {
  std::vector<ScriptVariable> records = SnapshotVariables(which);
  ByteWriter out;
  out.bytes().reserve(16 + kVariableSlotSize * records.size());
  WriteSaveBlockHeader(out, magic, static_cast<uint32_t>(16 + kVariableSlotSize * records.size()),
                       static_cast<uint32_t>(records.size()));
  for (const ScriptVariable& r : records) WriteSlot(out, r);
  return std::move(out.bytes());
}

// The bytes of a slot from pos up to the next zero (or the slot's end).
std::string_view TakeField(std::string_view slot, size_t& pos) {
  if (pos >= slot.size()) return {};
  size_t end = slot.find('\0', pos);
  if (end == std::string_view::npos) end = slot.size();
  std::string_view field = slot.substr(pos, end - pos);
  pos = end;
  return field;
}

ScriptVariable ReadSlot(std::string_view slot) {
  ScriptVariable r;
  r.used = 1;
  r.type = static_cast<uint8_t>(slot[0]);
  if (r.type > kVarNumber) r.type = kVarNone;
  size_t pos = 1;
  r.name = std::string(CutOnCharBoundary(TakeField(slot, pos), kVariableNameMax));
  pos += 4;
  if (pos + 8 <= slot.size()) {
    ByteReader value(slot.substr(pos, 8));
    r.value = value.F64();
  }
  pos += 8;
  r.text = std::string(CutOnCharBoundary(TakeField(slot, pos), kVariableTextMax));
  pos += 4;
  r.key = std::string(CutOnCharBoundary(TakeField(slot, pos), kVariableKeyMax));
  r.nameHash = ByteSum(r.name);
  r.keyHash = ByteSum(r.key);
  return r;
}

// Reads the head and checks that the records it counts are present and fit
// the half; the reader then stands at the first record.
bool ReadCheckedHead(VariableHalf which, ByteReader& reader, uint32_t& count) {
  if (reader.remaining() < 16 || reader.cursor()[0] == 0) return false;
  SaveBlockHeader head;
  // The magic is not compared; the total size is not trusted: the count and
  // the bytes present decide.
  if (!ReadSaveBlockHeader(reader, head) || head.marker != kSaveBlockMarker) return false;
  count = head.count;
  return reader.NeedRecords(count, kVariableSlotSize, HalfOf(TheStore(), which).capacity);
}

int Restore(VariableHalf which, const uint8_t* block, size_t size) {
  if (!block) return 0;
  ByteReader reader(block, size);
  uint32_t count = 0;
  if (!ReadCheckedHead(which, reader, count)) return 0;
  Store& store = TheStore();
  Half& half = HalfOf(store, which);

  std::vector<std::string> systemNames;
  {
    std::lock_guard lock(store.mutex);
    ClearLocked(half);
    for (uint32_t i = 0; i < count; ++i) {
      std::string_view slot = reader.View(kVariableSlotSize);
      ScriptVariable r = ReadSlot(slot);
      // A record must belong to this half and a name may have one record only.
      if (r.name.empty() || r.name[0] != half.sigil || half.index.count(r.name)) continue;
      uint32_t index = static_cast<uint32_t>(half.records.size());
      half.index.emplace(r.name, index);
      if (IsSystemVariableName(r.name)) systemNames.push_back(r.name);
      half.records.push_back(std::move(r));
    }
  }
  for (const std::string& name : systemNames) ApplySystemVariable(name);
  return 1;
}

}  // namespace

std::vector<uint8_t> SerializeGlobalVariables() { return Serialize(VariableHalf::kGlobal, "KVSG"); }
std::vector<uint8_t> SerializeLocalVariables() { return Serialize(VariableHalf::kLocal, "KVSL"); }

int RestoreGlobalVariables(const uint8_t* block, size_t size) { return Restore(VariableHalf::kGlobal, block, size); }
int RestoreLocalVariables(const uint8_t* block, size_t size) { return Restore(VariableHalf::kLocal, block, size); }

bool CheckVariableBlock(VariableHalf half, const uint8_t* block, size_t size) {
  if (!block) return false;
  ByteReader reader(block, size);
  uint32_t count = 0;
  return ReadCheckedHead(half, reader, count);
}

}  // namespace orv
