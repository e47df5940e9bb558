// Reading the KVSS block: every length, count, offset and word is checked
// against the bytes present and against what the re-parsed texts hold before
// it is taken; the contexts are rebuilt outside every chain.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/save_block_header.h"
#include "platform/byte_reader.h"
#include "script/script_state_block.h"
#include "script/script_state_format.h"

namespace orv {

using namespace script_state;

namespace {

// Rebuilds contexts from the block without touching any chain. BuildScriptState checks the header
// and then lets one reader consume the contexts in sequence: file texts first, which are parsed
// into blocks, then the context's words, then one record laid over each parsed block. The order
// matters because a position can only be checked against a body that has been parsed. All steps
// share one byte cursor and one reason string, and the first failure stops the build. Links stay
// plain ids here, and identities are compared across contexts once everything is read.
class StateReader {
 public:
  StateReader(ByteReader& in, std::string* why) : in_(in), why_(why) {}

  // Keeps the first reason, since a later failure is often only a result of it. Failing the byte
  // reader as well makes the in_.ok() tests that follow stop the read.
  bool Fail(const char* reason) {
    if (why_ && why_->empty()) *why_ = reason;
    in_.Fail();
    return false;
  }
  bool Check(bool condition, const char* reason) { return condition || Fail(reason); }

  // Characters up to the next zero byte (at most maxBytes of them), then the
  // four zero bytes that end a field.
  bool Field(size_t maxBytes, std::string& out, const char* what) {
    const size_t left = in_.remaining();
    const uint8_t* p = in_.cursor();
    // One byte more than the limit is scanned, so a field of exactly maxBytes characters still
    // finds its zero.
    const size_t scan = std::min(left, maxBytes + 1);
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, scan));
    if (!nul) return Fail(what);
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
    // Skips the characters but not the zero that was found: it is the first of the four read next.
    // The field "ab" thus takes 2 + 4 = 6 bytes.
    in_.Skip(out.size());
    return Check(in_.U32() == 0 && in_.ok(), what);
  }

  // Returns a value even when the block has run out, so callers test in_.ok() or a Check before
  // they rely on it.
  uint32_t Word(const char* what) {
    const uint32_t v = in_.U32();
    if (!in_.ok()) Fail(what);
    return v;
  }

  bool Context(ScriptContext& c);

 private:
  // The text is a view into the block, not a copy, so the block's bytes must stay in place until
  // Slots has parsed it.
  struct SavedSlot {
    int index = 0;
    uint32_t loadTime = 0;
    std::string path;
    std::string_view text;
  };
  bool Slots(ScriptContext& c);
  bool Block(ScriptBlock& b);
  bool Position(const ScriptBlock& b, size_t& pos, const char* what);
  bool Stacks(ScriptBlock& b);

  ByteReader& in_;
  std::string* why_;
};

// Works in two passes: all 512 entries are read and checked first, then the used ones are parsed
// by load time. Entries with equal load times keep their slot order.
bool StateReader::Slots(ScriptContext& c) {
  std::vector<SavedSlot> saved;
  std::unordered_set<std::string> paths;
  for (int i = 0; i < kScriptSlots; ++i) {
    const uint32_t loadTime = Word("a file slot is cut short");
    if (!in_.ok()) return false;
    // A free slot is this single word, with no path or text after it.
    if (loadTime == 0) continue;
    SavedSlot s;
    s.index = i;
    s.loadTime = loadTime;
    if (!Field(kMaxScriptPathBytes, s.path, "a file path is too long or not ended")) return false;
    if (!Check(!s.path.empty() && !PathNamePart(s.path).empty(), "a file path names no file")) return false;
    // Only the comparison uses the changed copy: "a/b" and "a\b" count as one file, while the path
    // handed on keeps its saved spelling.
    std::string normalized = s.path;
    std::replace(normalized.begin(), normalized.end(), '/', '\\');
    if (!Check(paths.insert(normalized).second, "a file is saved twice in one context")) return false;
    const uint32_t size = Word("a file size is missing");
    // The size comes from the block, so it is tested against the bytes left before a view of that
    // length is taken.
    if (!Check(in_.Need(size), "a file text runs past the end of the block")) return false;
    s.text = in_.View(size);
    saved.push_back(std::move(s));
  }
  // The texts are parsed in the order they were first loaded, so that the
  // blocks come out in the order the saved block list has them.
  std::stable_sort(saved.begin(), saved.end(),
                   [](const SavedSlot& a, const SavedSlot& b) { return a.loadTime < b.loadTime; });
  for (const SavedSlot& s : saved) {
    if (AdoptScriptSlot(s.path, s.text, c) < 0) return Fail("a saved file does not parse");
  }
  return true;
}

bool StateReader::Position(const ScriptBlock& b, size_t& pos, const char* what) {
  const uint32_t offset = Word(what);
  // Inside the body: up to the closing brace, where the statement loop stops.
  const size_t limit = b.bodyEnd + 1 > b.bodyStart ? b.bodyEnd + 1 - b.bodyStart : 0;
  // With bodyStart 100 and bodyEnd 150 the limit is 51: offset 51 is accepted and 52 is refused. A
  // body that ends before it starts has limit 0, which keeps the unsigned subtraction from
  // wrapping.
  if (!Check(offset <= limit, "a position lies outside its block's body")) return false;
  pos = b.bodyStart + offset;
  return true;
}

// Reads the four stacks in the writer's order: while starts, while ends, select starts, select
// ends. All offsets are checked before the first one is stored in the block.
bool StateReader::Stacks(ScriptBlock& b) {
  std::array<uint32_t, kMaxLoopLevels> offsets[4];
  for (auto& stack : offsets) {
    for (uint32_t& v : stack) v = Word("a loop stack is cut short");
  }
  if (!in_.ok()) return false;
  const size_t limit = b.bodyEnd + 1 > b.bodyStart ? b.bodyEnd + 1 - b.bodyStart : 0;
  for (const auto& stack : offsets) {
    for (uint32_t v : stack) {
      if (!Check(v <= limit, "a loop position lies outside its block's body")) return false;
    }
  }
  // A level is open when its end is set: a loop whose start is the body's
  // first byte is written as offset 0 and must not come back closed.
  auto restore = [&](std::array<size_t, kMaxLoopLevels>& start, std::array<size_t, kMaxLoopLevels>& end,
                     const std::array<uint32_t, kMaxLoopLevels>& startOff,
                     const std::array<uint32_t, kMaxLoopLevels>& endOff) {
    for (int i = 0; i < kMaxLoopLevels; ++i) {
      // With bodyStart 100, the offsets 0 and 40 give start 100 and end 140, an open loop at the
      // body's first byte. The offsets 0 and 0 give 0 and 0, a closed level.
      start[i] = (startOff[i] != 0 || endOff[i] != 0) ? b.bodyStart + startOff[i] : 0;
      end[i] = endOff[i] != 0 ? b.bodyStart + endOff[i] : 0;
    }
  };
  restore(b.whileStart, b.whileEnd, offsets[0], offsets[1]);
  restore(b.selectStart, b.selectEnd, offsets[2], offsets[3]);
  const uint32_t whileDepth = Word("a loop depth is missing");
  const uint32_t selectDepth = Word("a loop depth is missing");
  // The depths are indexes into the stacks, so the largest one allowed is kMaxLoopLevels - 1. This
  // also makes the narrowing to a byte lossless.
  if (!Check(whileDepth <= kMaxStackIndex && selectDepth <= kMaxStackIndex, "a loop depth is deeper than 8 levels")) {
    return false;
  }
  b.whileDepth = static_cast<uint8_t>(whileDepth);
  b.selectDepth = static_cast<uint8_t>(selectDepth);
  for (uint8_t& taken : b.selectTaken) {
    const uint32_t v = Word("a select flag is missing");
    // The flags were widened from bytes when written; a larger value is refused instead of being
    // cut to its low byte.
    if (!Check(v <= 0xFF, "a select flag is not a byte")) return false;
    taken = static_cast<uint8_t>(v);
  }
  return in_.ok();
}

// A number that matches no enumerator falls out of the switch and is refused, so a state added to
// BlockState must be added here too or saves that contain it will not load.
bool ValidState(uint32_t state) {
  switch (static_cast<BlockState>(state)) {
    case BlockState::kEnded:
    case BlockState::kRunning:
    case BlockState::kWaitingForCallee:
    case BlockState::kStarted:
    case BlockState::kPausedAtRestart:
    case BlockState::kRewindRequest:
    case BlockState::kStartRequest:
    case BlockState::kPaused:
    case BlockState::kResumeRequest:
    case BlockState::kFinished:
      return true;
  }
  return false;
}

// Lays one saved record over a block that the parse has already made. The body range and the kind
// come from the parse; the scope, run state, values and stacks come from the save. The fields must
// be read in the order WriteBlock writes them.
bool StateReader::Block(ScriptBlock& b) {
  if (!Field(kMaxFieldBytes, b.scope, "a block's scope is too long or not ended")) return false;
  const uint32_t id = Word("a block record is cut short");
  const uint32_t inUse = Word("a block record is cut short");
  const uint32_t state = Word("a block record is cut short");
  const uint32_t autoDelete = Word("a block record is cut short");
  const uint32_t spare = Word("a block record is cut short");
  const uint32_t kind = Word("a block record is cut short");
  const uint32_t threadMode = Word("a block record is cut short");
  Word("a block record is cut short");  // the thread word: a thread is never restored from a file
  if (!in_.ok()) return false;
  if (!Check(id != kNoRecordId && id != kBadRecordId, "a block has no identity")) return false;
  // The kind is compared and not assigned: a difference means that records and parsed blocks have
  // gone out of step.
  if (!Check(static_cast<int32_t>(kind) == static_cast<int32_t>(b.kind),
             "a block's kind differs from the saved text's block")) {
    return false;
  }
  if (!Check(inUse <= 1 && ValidState(state) && (threadMode == 1 || threadMode == 2), "a block's words are invalid")) {
    return false;
  }
  // InstallScriptState finds link targets by this saved id.
  b.blockId = id;
  b.inUse = static_cast<int32_t>(inUse);
  b.state = static_cast<BlockState>(state);
  b.autoDelete = static_cast<int32_t>(autoDelete);
  b.spare = static_cast<int32_t>(spare);
  b.threadMode = static_cast<int32_t>(threadMode);
  for (std::string& value : b.parameterValues) {
    const uint32_t present = Word("a parameter value is cut short");
    if (!Check(present <= 1, "a parameter value's mark is invalid")) return false;
    value.clear();
    if (present && !Field(kMaxFieldBytes, value, "a parameter value is too long or not ended")) return false;
  }
  if (!Position(b, b.resumeAt, "a block's resume point is missing")) return false;
  // The block holds no separate cursor, so it starts at the resume point.
  b.cursor = b.resumeAt;
  if (!Stacks(b)) return false;
  for (std::string& s : b.scratch) {
    s.clear();
    const uint32_t size = Word("a scratch string is cut short");
    if (size == 0) continue;
    // The size is not zero here and the bytes are known to be present, so back() below has a byte
    // to read.
    if (!Check(size <= kMaxScratchBytes && in_.Need(size), "a scratch string is too long")) return false;
    std::string_view bytes = in_.View(size);
    // The only zero must be the last byte: "abc" is saved with size 4 and its zero at index 3.
    if (!Check(bytes.back() == '\0' && bytes.find('\0') == size - 1, "a scratch string is not ended")) return false;
    s.assign(bytes.substr(0, size - 1));
  }
  // Ids are kept without checking that a block has them; Relink ignores those it cannot find.
  b.savedCalleeId = Word("a block's links are missing");
  b.savedCallerId = Word("a block's links are missing");
  return in_.ok();
}

// The slots have to come first, since parsing them creates the blocks whose records follow the
// seven words.
bool StateReader::Context(ScriptContext& c) {
  if (!Slots(c)) return false;
  c.savedId = Word("a context record is cut short");
  const int32_t owner = static_cast<int32_t>(Word("a context record is cut short"));
  const uint32_t inUse = Word("a context record is cut short");
  const uint32_t running = Word("a context record is cut short");
  c.savedCurrentBlockId = Word("a context record is cut short");
  c.savedCalleeId = Word("a context record is cut short");
  c.savedCallerId = Word("a context record is cut short");
  if (!in_.ok()) return false;
  if (!Check(c.savedId != kNoRecordId && c.savedId != kBadRecordId, "a context has no identity")) return false;
  if (!Check(owner >= -1 && owner <= 32767, "a context's owner id is invalid")) return false;
  if (!Check(inUse == 1 && running <= 1, "a context's words are invalid")) return false;
  c.savedOwnerId = owner;
  c.running = static_cast<int32_t>(running);
  // The block stores no record count. The parsed list decides how many records are read and in
  // which order, so it must match the list that was saved.
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (b->inUse && !Block(*b)) return false;
  }
  return true;
}

// A block (of any context of the build) with that saved id.
bool HasBlock(const ScriptContext& c, uint32_t id) {
  for (const ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (b->inUse && b->blockId == id) return true;
  }
  return false;
}

// Contexts and blocks have separate id sets, but a block id must be unique across all contexts,
// not just within its own. This is why the check waits until every context has been read.
bool CheckIdentities(const ScriptStateBuild& build, StateReader& reader) {
  std::unordered_set<uint32_t> contexts;
  std::unordered_set<uint32_t> blocks;
  for (const auto& c : build.contexts) {
    if (!reader.Check(contexts.insert(c->savedId).second, "two contexts have one identity")) return false;
    for (const ScriptBlock* b = &c->firstBlock; b; b = b->next) {
      if (b->inUse && !reader.Check(blocks.insert(b->blockId).second, "two blocks have one identity")) return false;
    }
  }
  // The script thread starts in the first running context, at its current block.
  for (const auto& c : build.contexts) {
    if (!c->running) continue;
    // Returns at the first running context; later running ones are not examined for a current
    // block.
    return reader.Check(HasBlock(*c, c->savedCurrentBlockId), "the running context has no current block");
  }
  return reader.Check(false, "no context is running");
}

}  // namespace

std::unique_ptr<ScriptStateBuild> BuildScriptState(std::span<const uint8_t> block, std::string* why) {
  // Fail writes only into an empty string, so an old reason would hide the new one.
  if (why) why->clear();
  ByteReader in(block.data(), block.size());
  StateReader reader(in, why);
  SaveBlockHeader header;
  if (!ReadSaveBlockHeader(in, header)) {
    reader.Fail("the block is shorter than its header");
    return nullptr;
  }
  // The count is bounded before any context is made. A context takes at least 512 * 4 + 7 * 4 =
  // 2076 bytes, so two need 4152.
  if (!reader.Check(header.HasMagic(kScriptStateMagic) && header.marker == kSaveBlockMarker,
                    "the block's magic or marker is wrong") ||
      !reader.Check(header.totalSize == block.size(), "the block's size field differs from its size") ||
      !reader.Check(header.count >= 1, "no context is running") ||
      !reader.Check(in.NeedRecords(header.count, kMinContextBytes, kMaxContexts), "the context count is too large")) {
    return nullptr;
  }
  auto build = std::make_unique<ScriptStateBuild>();
  for (uint32_t i = 0; i < header.count; ++i) {
    auto context = std::make_unique<ScriptContext>();
    context->inUse = 1;
    // Returning here drops the contexts built so far along with build, so a caller never gets a
    // partial result.
    if (!reader.Context(*context)) return nullptr;
    build->contexts.push_back(std::move(context));
  }
  // Nothing but zero bytes after the last record.
  const std::string_view rest = in.View(in.remaining());
  if (!reader.Check(rest.find_first_not_of('\0') == std::string_view::npos, "bytes follow the last record")) {
    return nullptr;
  }
  if (!CheckIdentities(*build, reader)) return nullptr;
  return build;
}

// Converts the signed owner id to an unsigned key, so an owner of -1 becomes 0xFFFFFFFF.
std::vector<uint32_t> SavedOwnerKeys(const ScriptStateBuild& build) {
  std::vector<uint32_t> keys;
  keys.reserve(build.contexts.size());
  for (const auto& c : build.contexts) keys.push_back(static_cast<uint32_t>(c->savedOwnerId));
  return keys;
}

}  // namespace orv
