// The store's records and indexes, shared by the store's own source files only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/variable_store.h"

namespace orv::variable_store_internal {

// One half of the store. Records keep their slot for life, so store order is
// slot order. Freed slots go to a free list and the lowest is reused first,
// which keeps used records together at the start as far as possible. The
// name index makes lookups independent of the number of records and
// guarantees one record per name; being ordered, it also serves prefix scans.
struct Half {
  Half(size_t cap, char s) : capacity(cap), sigil(s) {}
  size_t capacity;
  char sigil;
  std::vector<ScriptVariable> records;  // slots in use so far (free ones included)
  std::set<uint32_t> freeSlots;         // free slots below records.size()
  std::map<std::string, uint32_t, std::less<>> index;  // name -> slot
};

struct Store {
  std::mutex mutex;  // leaf: nothing else is taken while it is held
  Half global{kGlobalVariableCount, '#'};
  Half local{kLocalVariableCount, '$'};
};

// The process-wide store, made on first use and never freed.
Store& TheStore();
// The half a name belongs to, or nullptr.
Half* HalfOf(Store& store, std::string_view name);
Half& HalfOf(Store& store, VariableHalf half);

// Under the mutex:
// Slot of the variable with exactly this name, or -1.
int64_t FindLocked(Half& half, std::string_view name);
// Slot of the variable, created when missing (the prefix of a member first), or -1.
int64_t GetOrCreateLocked(Half& half, std::string_view name);
// Frees one slot.
void FreeLocked(Half& half, uint32_t slot);
// Empties a half.
void ClearLocked(Half& half);
// Cuts text and key to their sizes and recomputes the key hash.
void NormalizeRecord(ScriptVariable& record);

}  // namespace orv::variable_store_internal
