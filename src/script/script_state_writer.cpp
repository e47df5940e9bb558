// Writing the KVSS block from the normal screen's chain.
#include <mutex>

#include "core/save_block_header.h"
#include "platform/byte_reader.h"
#include "platform/cp932.h"
#include "script/script_state_block.h"
#include "script/script_state_format.h"
#include "script/statement_hold.h"

namespace orv {

using namespace script_state;

namespace {

// The characters of a text field: up to its first zero byte, cut on a
// character boundary at kMaxFieldBytes.
std::string_view FieldChars(std::string_view text, size_t maxBytes) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  return CutOnCharBoundary(text, maxBytes);
}

// The single zero word both ends the text and forms its padding, which is how StateReader::Field
// reads it back.
void WriteField(ByteWriter& out, std::string_view text) {
  out.Bytes(FieldChars(text, kMaxFieldBytes));
  out.U32(0);
}

void WriteSlots(ByteWriter& out, const ScriptContext& c) {
  for (int i = 0; i < kScriptSlots; ++i) {
    const ScriptFileSlot& slot = c.slots[i];
    if (!slot.used) {
      out.U32(0);
      continue;
    }
    // A 0 would read as a free slot and shift everything after it.
    out.U32(c.loadTimes[i] != 0 ? c.loadTimes[i] : 1);
    // Paths have their own limit, the same one the reader passes to Field, so WriteField with its
    // larger general limit is not used.
    out.Bytes(FieldChars(slot.path, kMaxScriptPathBytes));
    out.U32(0);
    // The text is stored by length and in full, so zero bytes inside it survive, unlike in the
    // other strings.
    out.U32(static_cast<uint32_t>(slot.text.size()));
    out.Bytes(slot.text);
  }
}

uint32_t IdOf(const ScriptBlock* b) { return b ? b->id : kNoRecordId; }
uint32_t IdOf(const ScriptContext* c) { return c ? c->id : kNoRecordId; }

// The order of the writes is the format: StateReader::Block reads the same sequence, and a change
// here needs the same change there.
void WriteBlock(ByteWriter& out, const ScriptBlock& b) {
  WriteField(out, b.scope);
  out.U32(b.id);
  out.I32(b.inUse.load());
  out.I32(static_cast<int32_t>(b.state.load()));
  out.I32(b.autoDelete);
  out.I32(b.spare);
  out.I32(static_cast<int32_t>(b.kind));
  out.I32(b.threadMode.load());
  out.U32(b.thread == kNoThread ? kNoThreadWord : kSomeThreadWord);
  for (const std::string& value : b.parameterValues) {
    // Tested after the cut, so a value that begins with a zero byte is also written as empty.
    if (FieldChars(value, kMaxFieldBytes).empty()) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    WriteField(out, value);
  }
  // With bodyStart 100, a resume point of 130 is written as 30, and 100 or less as 0.
  out.U32(BodyOffset(b, b.resumeAt));
  for (const auto* stack : {&b.whileStart, &b.whileEnd, &b.selectStart, &b.selectEnd}) {
    for (size_t pos : *stack) out.U32(BodyOffset(b, pos));
  }
  out.U32(b.whileDepth);
  out.U32(b.selectDepth);
  for (uint8_t taken : b.selectTaken) out.U32(taken);
  for (const std::string& s : b.scratch) {
    // One byte is kept back for the terminator, so the size written below never exceeds
    // kMaxScratchBytes, the reader's limit.
    std::string_view chars = FieldChars(s, kMaxScratchBytes - 1);
    if (chars.empty()) {
      out.U32(0);
      continue;
    }
    out.U32(static_cast<uint32_t>(chars.size() + 1));
    out.Bytes(chars);
    out.U8(0);
  }
  out.U32(IdOf(b.callee));
  out.U32(IdOf(b.caller));
}

void WriteContext(ByteWriter& out, const ScriptContext& c) {
  WriteSlots(out, c);
  out.U32(c.id);
  out.I32(c.ownerId.load());
  out.I32(c.inUse.load());
  out.I32(c.running.load());
  out.U32(IdOf(c.currentBlock.load()));
  out.U32(IdOf(c.calleeContext.load()));
  out.U32(IdOf(c.callerContext.load()));
  for (const ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    // Unused blocks leave no trace in the output; the reader likewise expects records only for
    // blocks in use.
    if (b->inUse) WriteBlock(out, *b);
  }
}

}  // namespace

// The threads are held before the records mutex is taken, so a thread that needs that mutex to
// reach its boundary can still get it. The output stays empty on every failure.
bool SerializeScriptState(std::vector<uint8_t>& out, std::string* why) {
  out.clear();
  // The other threads' blocks are read as each thread left them at a
  // statement boundary or in a wait, never half-way through a statement.
  const StatementThreadsHold hold;
  if (!hold.held()) {
    if (why) *why = "the game is quitting";
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(ScriptRecordsMutex());
  ScriptContext& head = GetScriptRuntime().normalChain;
  uint32_t count = 0;
  // The header precedes the contexts, so they are counted first. The write loop below must use the
  // same inUse test, or the count would not match the records.
  for (const ScriptContext* c = &head; c; c = c->next) count += c->inUse ? 1 : 0;
  if (count == 0) {
    if (why) *why = "no script context is loaded";
    return false;
  }
  ByteWriter writer;
  WriteSaveBlockHeader(writer, kScriptStateMagic, 0, count);
  for (const ScriptContext* c = &head; c; c = c->next) {
    if (c->inUse) WriteContext(writer, *c);
  }
  if (writer.size() > UINT32_MAX) {
    if (why) *why = "the script state is larger than a block can hold";
    return false;
  }
  // Fills in the total size, written as 0 above, at offset 8 behind the magic and the marker. The
  // reader refuses a block whose length differs from it.
  writer.PatchU32(8, static_cast<uint32_t>(writer.size()));
  out = std::move(writer.bytes());
  return true;
}

}  // namespace orv
