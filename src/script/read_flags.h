// Read flags: one flag byte per byte of each script file's text, 1 where the
// player has seen it. A file's flags are made when it is preprocessed (every
// byte read except the line ends outside comments) and kept by file name (the
// path without folders) for as long as the file's length stays the same.
// Reading means passing line ends: the interpreter sets the flag of each line
// end it passes.
//
// The list is guarded by a small mutex of its own: the frame thread reads flags
// while script threads register files. Entries are appended or refilled in
// place, never removed while the engine runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct ScriptFileSlot;

// Names of this many bytes or more have no entry.
constexpr size_t kMaxReadFlagsName = 260;

// One entry, as the shared read-flag file stores it.
struct ReadFlagsEntry {
  std::string name;            // file name without folders
  uint32_t length = 0;         // text length when the entry was made
  std::vector<uint8_t> flags;  // length bytes, 1 = read
};

// Makes or refreshes the entry of a file just loaded, and turns every byte
// kPreprocessedLineEnd (0x10) of the text into a line feed. An entry of the
// same length is kept as it is. False on failure.
bool RegisterReadFlags(std::string_view path, std::string& text);

// Sets the flag of the byte at pos. True when the file's entry exists with the
// given length (the file's current size).
bool SetReadFlag(std::string_view path, size_t size, size_t pos);
bool SetReadFlag(const ScriptFileSlot& slot, size_t pos);
// The flag (0 or 1); 0 without an entry of that length or outside the text.
int GetReadFlag(std::string_view path, size_t size, size_t pos);
int GetReadFlag(const ScriptFileSlot& slot, size_t pos);
// Marks first..last (both included, within the entry's length). False only for
// a path without a name part.
bool MarkRangeRead(std::string_view path, size_t first, size_t last);

// Called, outside the list's lock, when SetReadFlag turns an unread flag into a
// read one while skip mode is on and the engine state is 256. The owner of skip
// mode installs it and turns skip mode off unless skipping is absolute, so
// skipping stops at the first unread line. nullptr removes it.
void SetUnreadLinePassedHook(std::function<void()> hook);
bool UnreadLinePassedHookInstalled();

// True when the named block of the file has been read completely: the core of
// the Conquest built-in. Block "NULL" (any case) stands for the whole file
// loaded in a context of the current chain. With a flag text, the flags of the
// range (or of the whole file for "NULL") are then set to 1 ("TRUE", any case)
// or 0 (any other text).
bool CheckBlockRead(std::string_view file, std::string_view blockName, std::optional<std::string_view> flag);

// Frees the whole list. False when it was empty.
bool FreeReadFlags();

// Copies of the entries, and adding a whole entry (reading the shared file).
std::vector<ReadFlagsEntry> SnapshotReadFlags();
void AddReadFlagsEntry(ReadFlagsEntry entry);

}  // namespace orv
