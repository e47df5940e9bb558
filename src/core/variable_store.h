// The script variable store: every "#" (persistent) and "$" (per save)
// variable of the process, the lookups all subsystems use, and the two save
// blocks KVSG and KVSL.
//
// The store is shared by every thread. It has one leaf mutex and hands out
// copies: no caller ever holds a pointer into a record. Nothing is called while
// the mutex is held except the callback of UpdateVariable, which must not call
// back into the store (nor into the scene, nor ApplySystemVariable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_block_header.h"

namespace orv {

// Type of a variable's value.
enum VariableType : uint8_t { kVarNone = 0, kVarText = 1, kVarNumber = 2 };

inline constexpr size_t kGlobalVariableCount = 14336;  // records of the "#" half
inline constexpr size_t kLocalVariableCount = 12288;   // records of the "$" half
inline constexpr size_t kVariableNameMax = 127;        // bytes, sigil included
inline constexpr size_t kVariableTextMax = 1023;
inline constexpr size_t kVariableKeyMax = 127;

// One variable record.
struct ScriptVariable {
  uint8_t type = kVarNone;
  uint32_t used = 0;      // 1 when the record holds a variable
  uint32_t nameHash = 0;  // byte sum of the name
  uint32_t keyHash = 0;   // byte sum of the key, 0 without one
  double value = 0;
  std::string name;  // sigil included, at most kVariableNameMax bytes
  std::string text;  // at most kVariableTextMax bytes
  std::string key;   // associative key of an array member, at most kVariableKeyMax bytes
};

// The halves of the store, chosen by a name's first byte.
enum class VariableHalf { kGlobal, kLocal };

// True for a name whose first byte is '#' or '$'.
bool IsVariableName(std::string_view name);
// True for "#SYSTEM_..." and "$SYSTEM_..." names.
bool IsSystemVariableName(std::string_view name);

// Lookups. The name is cut to kVariableNameMax bytes and its subscripts are
// rewritten (ExpandArrayName) first. GetOrCreateVariable creates a missing
// variable (a member's prefix too); it returns nothing for a name without a
// sigil or when the half is full. FindVariable creates only members (names
// with "/"), as every member lookup does.
std::optional<ScriptVariable> GetOrCreateVariable(std::string_view name);
std::optional<ScriptVariable> FindVariable(std::string_view name);
// The same without the subscript rewrite, for names that are already expanded.
std::optional<ScriptVariable> GetOrCreateVariableExact(std::string_view name);
std::optional<ScriptVariable> FindVariableExact(std::string_view name);
// Whether the variable holds a value that reads as true: a number whose whole
// part is not 0, or a text other than "" and "0". The name is taken as it is
// (no subscripts, no members) and the record read in place: nothing is
// allocated, for checks made on every frame.
bool VariableReadsTrue(std::string_view name);

// Changes a variable (created when missing; the name is already expanded) under
// the store's mutex. The callback may change type, value, text and key; name,
// used flag and hashes are kept, text and key are cut to their sizes and the key
// hash is recomputed. Returns the record as it is afterwards, or nothing when
// the variable cannot be created.
std::optional<ScriptVariable> UpdateVariable(std::string_view name,
                                             const std::function<void(ScriptVariable&)>& change);
// Convenience writers built on UpdateVariable; they rewrite subscripts first.
// Neither calls ApplySystemVariable: a writer of a "SYSTEM_" name calls it
// afterwards.
bool SetVariableNumber(std::string_view name, double value);  // type number, text cleared
bool SetVariableText(std::string_view name, std::string_view text);  // type text

// Number of direct members ("name/x", no further "/") that hold something
// (a type, a non-zero value or a text).
int CountVariableMembers(std::string_view name);
// Clears every variable whose name begins with the prefix (a plain byte prefix:
// "$a" also takes "$ab").
void DeleteVariables(std::string_view prefix);
// The variable whose name begins with the prefix and whose key equals the key
// (the first in store order), or nothing.
std::optional<ScriptVariable> FindVariableByKey(std::string_view prefix, std::string_view key);
// Marks an image file as seen ("#<base name>" := 1 for ev*, bg*, obj*, img*
// names). Returns 0 for a name of five bytes or fewer, else 1.
int MarkImageSeen(std::string_view fileName);

// Clears a half.
void ClearGlobalVariables();
void ClearLocalVariables();
// Number of used records of a half.
size_t CountUsedVariables(VariableHalf half);
// Copies of the used records of a half, in store order.
std::vector<ScriptVariable> SnapshotVariables(VariableHalf half);

// The KVSG ("#") and KVSL ("$") blocks.
inline constexpr size_t kVariableSlotSize = 1024;
std::vector<uint8_t> SerializeGlobalVariables();
std::vector<uint8_t> SerializeLocalVariables();
// Replace the half with the block's records and apply the restored system
// variables. Return 1, or 0 (half untouched) for a block that is missing,
// empty, truncated, has the wrong marker or more records than the half holds.
int RestoreGlobalVariables(const uint8_t* block, size_t size);
int RestoreLocalVariables(const uint8_t* block, size_t size);
// True when Restore...Variables would take the block into that half; nothing
// changes.
bool CheckVariableBlock(VariableHalf half, const uint8_t* block, size_t size);

// Game start: clears the "#" half, reloads it from the shared file
// "common/val.kvf" under the save folder when saving is enabled, then sets up
// the system variables. A file that is there but cannot be read back is moved
// aside (stderr says so) and the half starts empty. Returns 1.
int InitVariableStore();
// True once InitVariableStore has read the shared file (or found none) with
// saving enabled: only then may the "#" half be written back over it.
bool CommonDataLoaded();
// Load(0): the "#" half read again from the shared file, replaced only when
// the file reads back whole. 1, or 0 with the half as it was.
int ReloadCommonData();
// Writes the "#" half to the shared file, replacing the old file only once the
// new one is complete, then the read flags (CommonDataHooks). Returns 1 on
// success or when saving is disabled, 0 on failure.
int SaveCommonData();

// What the save layer adds to the shared data, installed by the composition
// root: before the "#" half is read, the save folder is put in order (a save
// that a kill interrupted is finished or undone) and the read flags are read
// once; after the variables, SaveCommonData writes the read flags.
struct CommonDataHooks {
  void (*prepareSaveFolder)() = nullptr;
  int (*saveReadFlags)() = nullptr;
};
CommonDataHooks& GetCommonDataHooks();

// Moves a damaged shared file (CP932 engine path) aside to
// "<name>.damaged-<date>-<time>" and says so on stderr in one line (what
// names the file for the reader). True when it was moved.
bool MoveDamagedSaveFile(std::string_view cp932Path, const char* what);

// Applies a changed "#SYSTEM_"/"$SYSTEM_" variable to the engine; returns 1
// when a known key was applied. Every writer of such a variable calls it.
int ApplySystemVariable(std::string_view name);
// Reads the player's preferences back from the system variables and publishes
// engine information; called by InitVariableStore.
int InitSystemVariables();
// The table of system variables lives above the core (it reaches the scene,
// the window and the script runtime); the program installs it here. Until
// then a changed system variable only signals that variables changed, and
// the game start publishes only the save folder.
struct SystemVariableHandlers {
  int (*apply)(std::string_view name) = nullptr;
  int (*init)() = nullptr;
};
void SetSystemVariableHandlers(SystemVariableHandlers handlers);
SystemVariableHandlers GetSystemVariableHandlers();
// Signals the engine's variables-changed event.
void SignalVariablesChanged();

}  // namespace orv
