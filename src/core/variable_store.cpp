/*
 * Stores script variables in two halves, picked by the first character of the name: '#' for
 * global, '$' for local. Each half has records in numbered slots, an index from name to slot and a
 * list of free slots, all guarded by store.mutex; functions ending in Locked expect the caller to
 * hold it. Records are handed out as copies, so editing one leaves the store alone; a change goes
 * through UpdateVariable.
 */
#include "core/variable_store.h"

#include "platform/cp932.h"
#include "core/expression.h"
#include "core/text_helpers.h"
#include "core/value_conversions.h"
#include "core/variable_store_internal.h"

namespace orv {
namespace variable_store_internal {

Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

Half* HalfOf(Store& store, std::string_view name) {
  if (name.empty()) return nullptr;
  if (name[0] == '#') return &store.global;
  if (name[0] == '$') return &store.local;
  return nullptr;
}

Half& HalfOf(Store& store, VariableHalf half) { return half == VariableHalf::kGlobal ? store.global : store.local; }

int64_t FindLocked(Half& half, std::string_view name) {
  auto it = half.index.find(name);
  return it == half.index.end() ? int64_t{-1} : int64_t{it->second};
}

// Gives the slot of name, creating it if needed, or -1 when the half is full. A member name first
// gets the record before its first '/', whose type it takes over: "#a/b/c" creates "#a" if
// missing, but not "#a/b". The prefix has no '/' itself, so the recursion is one level deep. It
// stays created even when no slot is left for the member.
int64_t GetOrCreateLocked(Half& half, std::string_view name) {
  int64_t found = FindLocked(half, name);
  if (found >= 0) return found;
  uint8_t type = kVarNone;
  size_t slash = FindChar(name, '/');
  if (slash != std::string_view::npos) {
    int64_t prefix = GetOrCreateLocked(half, name.substr(0, slash));
    if (prefix < 0) return -1;
    type = half.records[prefix].type;
  }
  uint32_t slot;
  if (!half.freeSlots.empty()) {
    slot = *half.freeSlots.begin();
    half.freeSlots.erase(half.freeSlots.begin());
  } else if (half.records.size() < half.capacity) {
    slot = static_cast<uint32_t>(half.records.size());
    half.records.emplace_back();
  } else {
    return -1;
  }
  ScriptVariable& record = half.records[slot];
  record = ScriptVariable{};
  record.used = 1;
  record.type = type;
  record.name = std::string(name);
  record.nameHash = ByteSum(name);
  half.index.emplace(record.name, slot);
  return slot;
}

// Freeing slot 3 of 0 to 3 while 2 is free drops both and takes 2 off freeSlots. This keeps the
// last record in use and every free slot number below records.size().
void FreeLocked(Half& half, uint32_t slot) {
  ScriptVariable& record = half.records[slot];
  if (!record.used) return;
  // Must come before the reset, which blanks the name used as the index key.
  half.index.erase(record.name);
  record = ScriptVariable{};
  if (slot + 1 == half.records.size()) {
    half.records.pop_back();
    // Trailing free slots are dropped from the free list as well.
    while (!half.records.empty() && !half.records.back().used) {
      half.freeSlots.erase(static_cast<uint32_t>(half.records.size() - 1));
      half.records.pop_back();
    }
  } else {
    half.freeSlots.insert(slot);
  }
}

void ClearLocked(Half& half) {
  half.records.clear();
  half.freeSlots.clear();
  half.index.clear();
}

// Brings text and key within their limits and renews keyHash, without which FindVariableByKey
// would miss a changed key.
void NormalizeRecord(ScriptVariable& record) {
  if (record.text.size() > kVariableTextMax) record.text = std::string(CutOnCharBoundary(record.text, kVariableTextMax));
  if (record.key.size() > kVariableKeyMax) record.key = std::string(CutOnCharBoundary(record.key, kVariableKeyMax));
  record.keyHash = ByteSum(record.key);
}

}  // namespace variable_store_internal

using namespace variable_store_internal;

namespace {

std::string CutName(std::string_view name) { return std::string(CutOnCharBoundary(name, kVariableNameMax)); }

// Cut twice because expansion can make the name longer again.
std::string ExpandedName(std::string_view name) { return CutName(ExpandArrayName(CutName(name))); }

}  // namespace

bool IsVariableName(std::string_view name) { return !name.empty() && (name[0] == '#' || name[0] == '$'); }

bool IsSystemVariableName(std::string_view name) {
  return IsVariableName(name) && name.substr(1, 7) == "SYSTEM_";
}

std::optional<ScriptVariable> GetOrCreateVariableExact(std::string_view name) {
  Store& store = TheStore();
  Half* half = HalfOf(store, name);
  if (!half) return std::nullopt;
  std::string cut = CutName(name);
  std::lock_guard lock(store.mutex);
  int64_t slot = GetOrCreateLocked(*half, cut);
  if (slot < 0) return std::nullopt;
  return half->records[slot];
}

std::optional<ScriptVariable> FindVariableExact(std::string_view name) {
  Store& store = TheStore();
  Half* half = HalfOf(store, name);
  if (!half) return std::nullopt;
  std::string cut = CutName(name);
  // Looking up a member name creates it and its prefix if missing. The call comes before the lock
  // because it takes the lock itself.
  if (FindChar(cut, '/') != std::string_view::npos) return GetOrCreateVariableExact(cut);
  std::lock_guard lock(store.mutex);
  int64_t slot = FindLocked(*half, cut);
  if (slot < 0) return std::nullopt;
  return half->records[slot];
}

bool VariableReadsTrue(std::string_view name) {
  Store& store = TheStore();
  Half* half = HalfOf(store, name);
  // A name beyond the limit reads false here instead of being cut, and nothing is created.
  if (!half || name.size() > kVariableNameMax) return false;
  std::lock_guard lock(store.mutex);
  const int64_t slot = FindLocked(*half, name);
  if (slot < 0) return false;
  const ScriptVariable& r = half->records[slot];
  // Text "0" is false but "00" is true; the number 0.5 is false because it truncates to 0, as is
  // NaN.
  if (r.type == kVarText) return !r.text.empty() && r.text != "0";
  return r.type == kVarNumber && DoubleToInt32(r.value) != 0;
}

std::optional<ScriptVariable> GetOrCreateVariable(std::string_view name) {
  if (!IsVariableName(name)) return std::nullopt;
  return GetOrCreateVariableExact(ExpandedName(name));
}

std::optional<ScriptVariable> FindVariable(std::string_view name) {
  if (!IsVariableName(name)) return std::nullopt;
  return FindVariableExact(ExpandedName(name));
}

std::optional<ScriptVariable> UpdateVariable(std::string_view name,
                                             const std::function<void(ScriptVariable&)>& change) {
  Store& store = TheStore();
  Half* half = HalfOf(store, name);
  if (!half) return std::nullopt;
  std::string cut = CutName(name);
  std::lock_guard lock(store.mutex);
  int64_t slot = GetOrCreateLocked(*half, cut);
  if (slot < 0) return std::nullopt;
  ScriptVariable& record = half->records[slot];
  // The callback edits a copy while store.mutex is held. The name, its hash and the used mark are
  // then put back, since the index still points here under the old name.
  ScriptVariable changed = record;
  change(changed);
  NormalizeRecord(changed);
  changed.name = record.name;
  changed.used = 1;
  changed.nameHash = record.nameHash;
  record = std::move(changed);
  return record;
}

bool SetVariableNumber(std::string_view name, double value) {
  if (!IsVariableName(name)) return false;
  return UpdateVariable(ExpandedName(name), [value](ScriptVariable& v) {
           v.type = kVarNumber;
           v.value = value;
           v.text.clear();
         }).has_value();
}

bool SetVariableText(std::string_view name, std::string_view text) {
  if (!IsVariableName(name)) return false;
  // The value and key stay as they were, and NormalizeRecord cuts a text that is too long.
  return UpdateVariable(ExpandedName(name), [text](ScriptVariable& v) {
           v.type = kVarText;
           v.text = std::string(text);
         }).has_value();
}

int CountVariableMembers(std::string_view name) {
  Store& store = TheStore();
  Half* half = HalfOf(store, name);
  if (!half) return 0;
  std::string prefix = std::string(name) + "/";
  int count = 0;
  std::lock_guard lock(store.mutex);
  // The index is sorted by name, so the matches stand together. For "#a", "#a/1" can count but
  // "#a/1/x" is skipped.
  for (auto it = half->index.lower_bound(prefix); it != half->index.end() && it->first.starts_with(prefix); ++it) {
    if (FindChar(it->first, '/', prefix.size()) != std::string_view::npos) continue;
    const ScriptVariable& r = half->records[it->second];
    if (r.type != kVarNone || r.value != 0 || !r.text.empty()) ++count;
  }
  return count;
}

void DeleteVariables(std::string_view prefix) {
  Store& store = TheStore();
  Half* half = HalfOf(store, prefix);
  if (!half) return;
  std::lock_guard lock(store.mutex);
  // Slots are gathered first because FreeLocked erases from the index being walked. They stay
  // valid meanwhile, as it drops only unused records from the end. The prefix is compared as
  // bytes: "#a" also deletes "#ab".
  std::vector<uint32_t> slots;
  for (auto it = half->index.lower_bound(prefix); it != half->index.end() && it->first.starts_with(prefix); ++it)
    slots.push_back(it->second);
  for (uint32_t slot : slots) FreeLocked(*half, slot);
}

std::optional<ScriptVariable> FindVariableByKey(std::string_view prefix, std::string_view key) {
  Store& store = TheStore();
  Half* half = HalfOf(store, prefix);
  uint32_t hash = ByteSum(key);
  // An empty key sums to 0, so records without a key are never matched.
  if (!half || hash == 0) return std::nullopt;
  std::lock_guard lock(store.mutex);
  int64_t best = -1;
  for (auto it = half->index.lower_bound(prefix); it != half->index.end() && it->first.starts_with(prefix); ++it) {
    const ScriptVariable& r = half->records[it->second];
    // The texts are compared too, since different keys can share a sum. The walk is in name order,
    // so best keeps the lowest slot: of matches in slots 9 and 4, slot 4 wins.
    if (r.keyHash == hash && r.key == key && (best < 0 || it->second < best)) best = it->second;
  }
  if (best < 0) return std::nullopt;
  return half->records[best];
}

void ClearGlobalVariables() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  ClearLocked(store.global);
}

void ClearLocalVariables() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  ClearLocked(store.local);
}

size_t CountUsedVariables(VariableHalf which) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  return HalfOf(store, which).index.size();
}

std::vector<ScriptVariable> SnapshotVariables(VariableHalf which) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  std::vector<ScriptVariable> out;
  // Slot order is kept and freed slots are left out, so the copies come without gaps.
  for (const ScriptVariable& r : HalfOf(store, which).records)
    if (r.used) out.push_back(r);
  return out;
}

}  // namespace orv
