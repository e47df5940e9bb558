/*
 * Remembers which bytes of each script text have been read, one flag per byte, in a process-wide
 * list keyed by the name part of the path. Registration creates or resets an entry, and
 * single-position lookups accept it only while the text length matches, so positions keep their
 * meaning. Block checks first find the block's byte range, in the loaded contexts or by parsing
 * the file, and then test or set its flags. One mutex guards the list and the hook.
 */
#include "script/read_flags.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/cp932.h"
#include "script/preprocess.h"
#include "script/script_context.h"
#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/lock_table.h"

namespace orv {

namespace {

struct ReadFlagsList {
  // Covers entries and unreadHook alike. It is not recursive, so no function here may call another
  // that locks it while holding it.
  std::mutex mutex;
  std::vector<std::unique_ptr<ReadFlagsEntry>> entries;
  std::function<void()> unreadHook;
};

ReadFlagsList& List() {
  static ReadFlagsList list;
  return list;
}

// The entry of that name (list lock held), or nullptr.
ReadFlagsEntry* FindEntry(ReadFlagsList& list, std::string_view name) {
  for (auto& e : list.entries) {
    if (e->name == name) return e.get();
  }
  return nullptr;
}

// The name part of a path, or empty when the path has none or it is too long.
std::string_view EntryName(std::string_view path) {
  std::string_view name = PathNamePart(path);
  // A name of exactly kMaxReadFlagsName bytes is already too long; callers take the empty result
  // as failure.
  return name.size() >= kMaxReadFlagsName ? std::string_view() : name;
}

// Fresh flags for a text: every byte read except carriage returns and line
// feeds outside comments. Bytes kPreprocessedLineEnd become read line feeds.
void FillNewFlags(ReadFlagsEntry& entry, std::string& text) {
  entry.flags.assign(text.size(), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    // The text keeps its length, so block positions stay valid: "ab", 0x10, line feed becomes "ab"
    // and two line feeds, with flags 1, 1, 1, 0.
    if (text[i] == kPreprocessedLineEnd) {
      text[i] = '\n';
      entry.flags[i] = 1;
    } else if (text[i] != '\r' && text[i] != '\n') {
      entry.flags[i] = 1;
    }
  }
  // The second pass marks the line ends inside comments, which the first pass left unread. Quotes
  // are tracked so that "//" in a quoted string does not start a comment.
  std::string_view t = text;
  bool quoted = false;
  size_t p = 0;
  while (p < t.size()) {
    if (t[p] == '"') {
      quoted = !quoted;
      ++p;
      continue;
    }
    const bool comment = !quoted && t[p] == '/' && p + 1 < t.size() && (t[p + 1] == '/' || t[p + 1] == '*');
    if (comment) {
      const size_t start = p;
      SkipCommentsAndLineEnds(t, p);
      std::fill(entry.flags.begin() + static_cast<std::ptrdiff_t>(start),
                entry.flags.begin() + static_cast<std::ptrdiff_t>(p), 1);
      continue;
    }
    p = NextCharPos(t, p);
  }
  entry.length = static_cast<uint32_t>(text.size());
}

void SetRange(ReadFlagsEntry& entry, size_t first, size_t last, uint8_t value) {
  // The range includes last and is clipped to the entry: with length 10, first 8 and last 20 set
  // bytes 8 and 9. The first test also stops an empty entry, where length - 1 would wrap.
  if (first >= entry.length || last < first) return;
  last = std::min<size_t>(last, entry.length - 1);
  std::fill(entry.flags.begin() + static_cast<std::ptrdiff_t>(first),
            entry.flags.begin() + static_cast<std::ptrdiff_t>(last) + 1, value);
}

}  // namespace

bool RegisterReadFlags(std::string_view path, std::string& text) {
  const std::string_view name = EntryName(path);
  if (name.empty() || text.size() > UINT32_MAX) return false;
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  ReadFlagsEntry* entry = FindEntry(list, name);
  // Equal length is the only test for keeping an entry, so progress survives loading the file
  // again; another length starts fresh flags. Either way the marker bytes in text become line
  // feeds.
  if (entry && entry->length == text.size()) {
    std::replace(text.begin(), text.end(), kPreprocessedLineEnd, '\n');
    return true;
  }
  if (!entry) {
    list.entries.push_back(std::make_unique<ReadFlagsEntry>());
    entry = list.entries.back().get();
    entry->name = std::string(name);
  }
  FillNewFlags(*entry, text);
  return true;
}

bool SetReadFlag(std::string_view path, size_t size, size_t pos) {
  const std::string_view name = EntryName(path);
  if (name.empty()) return false;
  ReadFlagsList& list = List();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    ReadFlagsEntry* entry = FindEntry(list, name);
    if (!entry || entry->length != size) return false;
    // A position past the end marks nothing but still returns true, since the entry itself
    // matched.
    if (pos < entry->length) {
      // The hook is due only when an unread byte is reached while skipping in the running state.
      // The flag is set right after, so the same byte does not trigger it twice.
      if (entry->flags[pos] == 0 && Engine().skipFlag.load() != 0 && Engine().state.load() == kStateRunning) {
        hook = list.unreadHook;
      }
      entry->flags[pos] = 1;
    }
  }
  // Called on a copy after the lock is released, so the hook may use the read-flag functions
  // without deadlock.
  if (hook) hook();
  return true;
}

bool SetReadFlag(const ScriptFileSlot& slot, size_t pos) {
  return slot.used && SetReadFlag(slot.path, slot.text.size(), pos);
}

int GetReadFlag(std::string_view path, size_t size, size_t pos) {
  const std::string_view name = EntryName(path);
  if (name.empty()) return 0;
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  const ReadFlagsEntry* entry = FindEntry(list, name);
  // Zero stands for an unread byte as well as for an unknown file, another length or a position
  // past the end.
  if (!entry || entry->length != size || pos >= entry->length) return 0;
  return entry->flags[pos];
}

int GetReadFlag(const ScriptFileSlot& slot, size_t pos) {
  return slot.used ? GetReadFlag(slot.path, slot.text.size(), pos) : 0;
}

bool MarkRangeRead(std::string_view path, size_t first, size_t last) {
  const std::string_view name = EntryName(path);
  if (name.empty()) return false;
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Without an entry nothing is marked and the result is still true; it is false only for an
  // unusable name.
  if (ReadFlagsEntry* entry = FindEntry(list, name)) SetRange(*entry, first, last, 1);
  return true;
}

void SetUnreadLinePassedHook(std::function<void()> hook) {
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Replaces the earlier hook; an empty function removes it. A copy already taken by SetReadFlag
  // can still run afterwards.
  list.unreadHook = std::move(hook);
}

bool UnreadLinePassedHookInstalled() {
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  return static_cast<bool>(list.unreadHook);
}

namespace {

// Where the block lies in a file: found in a loaded context, or read for the check.
struct BlockRange {
  // Set only by the chain search; a range found by parsing the file leaves it false.
  bool fileLoaded = false;
  bool found = false;
  // Both ends are inclusive. For "{}" with the brace at 5, first is 6 and last is 5, so last <
  // first means an empty body.
  size_t first = 0;
  size_t last = 0;
};

BlockRange FindRangeInChain(std::string_view name, std::string_view blockName) {
  BlockRange range;
  // Held while the contexts and blocks are walked; the positions are copied out, so the result
  // outlives the lock.
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  for (ScriptContext* c = &CurrentChainHead(); c; c = c->next) {
    if (!c->inUse) continue;
    for (int slot = 0; slot < kScriptSlots; ++slot) {
      if (!c->slots[slot].used || PathNamePart(c->slots[slot].path) != name) continue;
      range.fileLoaded = true;
      for (ScriptBlock* b = &c->firstBlock; b; b = b->next) {
        if (b->inUse && b->fileSlot == slot && b->name == blockName) {
          range.found = true;
          range.first = b->bodyStart;
          range.last = b->bodyEnd;
          return range;
        }
      }
    }
  }
  return range;
}

// Reads and preprocesses the file in a context of its own to find the block.
BlockRange FindRangeInFile(std::string_view file, std::string_view blockName) {
  BlockRange range;
  const std::string path = BuildScriptPath(file);
  if (path.empty()) return range;
  LockSlot(kSlotScriptLoading);
  struct Unlock {
    ~Unlock() { UnlockSlot(kSlotScriptLoading); }
  } unlock;
  // Keeps the parsed blocks out of the loaded chain. Declared after unlock, it is destroyed before
  // the lock slot is released.
  auto context = std::make_unique<ScriptContext>();
  context->inUse = 1;
  ScriptFileSlot& slot = context->slots[0];
  if (!ReadWholeFile(path, slot.text)) return range;
  slot.used = true;
  slot.path = path;
  // This also registers the file's read flags, so a file not loaded before has an entry for the
  // caller to test. It takes the list mutex, which must therefore not be held here.
  if (!ParseBlockHeaders(*context, 0)) return range;
  for (ScriptBlock* b = &context->firstBlock; b; b = b->next) {
    if (b->inUse && b->name == blockName) {
      range.found = true;
      range.first = b->bodyStart;
      range.last = b->bodyEnd;
      break;
    }
  }
  return range;
}

bool IsTrueText(std::optional<std::string_view> flag) { return flag && EqualsNoCase(*flag, "TRUE"); }

}  // namespace

bool CheckBlockRead(std::string_view file, std::string_view blockName, std::optional<std::string_view> flag) {
  const std::string_view name = EntryName(file);
  if (name.empty() || blockName.empty()) return false;
  ReadFlagsList& list = List();
  // The block name "NULL" addresses the whole file, which must be loaded in the current chain. The
  // result then tells that an entry exists, not that it was read.
  if (EqualsNoCase(blockName, "NULL")) {
    if (!FindRangeInChain(name, {}).fileLoaded) return false;
    std::lock_guard<std::mutex> lock(list.mutex);
    ReadFlagsEntry* entry = FindEntry(list, name);
    if (!entry) return false;
    if (flag) std::fill(entry->flags.begin(), entry->flags.end(), IsTrueText(flag) ? 1 : 0);
    return true;
  }
  BlockRange range = FindRangeInChain(name, blockName);
  if (!range.found) range = FindRangeInFile(file, blockName);
  if (!range.found || range.last < range.first) return false;
  std::lock_guard<std::mutex> lock(list.mutex);
  for (auto& entry : list.entries) {
    // An entry too short to contain the whole range is passed over, which keeps the iterators
    // below in bounds.
    if (entry->name != name || entry->length <= range.last) continue;
    // The answer describes the state before flag is applied: flags 1, 1, 0 with "TRUE" return
    // false and become 1, 1, 1, so the next call returns true.
    const bool read = std::all_of(entry->flags.begin() + static_cast<std::ptrdiff_t>(range.first),
                                  entry->flags.begin() + static_cast<std::ptrdiff_t>(range.last) + 1,
                                  [](uint8_t f) { return f == 1; });
    if (flag) SetRange(*entry, range.first, range.last, IsTrueText(flag) ? 1 : 0);
    return read;
  }
  return false;
}

bool FreeReadFlags() {
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Tells whether there was anything to free; the hook stays installed.
  const bool had = !list.entries.empty();
  list.entries.clear();
  return had;
}

std::vector<ReadFlagsEntry> SnapshotReadFlags() {
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::vector<ReadFlagsEntry> out;
  out.reserve(list.entries.size());
  // Copies whole entries under the lock, so later marks do not change the snapshot.
  for (const auto& e : list.entries) out.push_back(*e);
  return out;
}

void AddReadFlagsEntry(ReadFlagsEntry entry) {
  if (entry.name.empty() || entry.name.size() >= kMaxReadFlagsName) return;
  // Makes flags as long as length, because the other functions check positions against length
  // only: 3 flags with length 5 gain two unread ones.
  entry.flags.resize(entry.length, 0);
  ReadFlagsList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Replacing the entry keeps names unique, as FindEntry returns the first match.
  if (ReadFlagsEntry* existing = FindEntry(list, entry.name)) {
    *existing = std::move(entry);
  } else {
    list.entries.push_back(std::make_unique<ReadFlagsEntry>(std::move(entry)));
  }
}

}  // namespace orv
