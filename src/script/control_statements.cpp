/*
 * Runs the flow statements of a script: calls and shifts between blocks, loops, branches and
 * selects. DispatchControlKeyword matches the word at the cursor and passes it to a handler, which
 * gets the position of the keyword's first byte and returns the position to read next. Open loops
 * and selects are kept as start and end positions in the ScriptBlock, and AdvanceLoopLevels has to
 * be called as reading moves on, since it repeats a while and sends a select back to wait. Calls
 * change the states and links of blocks and contexts; the called text itself is not run here.
 */
#include "script/control_statements.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <string>

#include "core/engine_state.h"
#include "platform/cp932.h"
#include "platform/diagnostics.h"
#include "core/expression.h"
#include "script/interpreter.h"
#include "script/node_path.h"
#include "script/preprocess.h"
#include "script/scene_hooks.h"
#include "script/script_context.h"
#include "core/variable_store.h"
#include "core/wait_events.h"
#include "core/wait_marks.h"

namespace orv {

namespace {

// The byte(s) after a keyword: tab, space, "(", ";", "{", CR, LF, the
// double-byte space or the start of a comment.
bool IsKeywordEnd(std::string_view text, size_t pos) {
  // A keyword that ends exactly at the end of the text does not count: a byte has to follow it.
  if (pos >= text.size()) return false;
  char c = text[pos];
  if (c == '\t' || c == ' ' || c == '(' || c == ';' || c == '{' || c == '\r' || c == '\n') return true;
  return CharCodeAt(text, pos) == kWideSpace || AtCommentStart(text, pos);
}

// Skips blanks, comments and "." lines from pos; returns the first other
// position (at most limit).
size_t SkipBlanksAndComments(std::string_view text, size_t pos, size_t limit) {
  while (pos < limit) {
    if (SkipCommentsAndLineEnds(text, pos)) continue;
    const size_t blank = BlankLength(text, pos);
    if (blank == 0) break;
    pos += blank;
  }
  // Skipping a comment can run past limit, because the skip functions are not told about it.
  return std::min(pos, limit);
}

// pos may be at most text.size(), as substr throws beyond that. The end check keeps "call" from
// matching the start of "call_scene", where "_" follows.
bool MatchKeyword(std::string_view text, size_t pos, std::string_view keyword) {
  return text.substr(pos).starts_with(keyword) && IsKeywordEnd(text, pos + keyword.size());
}

// Start of the last character of text (0 for an empty text).
size_t LastCharStart(std::string_view text) {
  // The walk starts at the front because in code page 932 the second byte of a character may equal
  // an ASCII one such as "}", which cannot be told from behind.
  size_t last = 0;
  for (size_t i = 0; i < text.size(); i = NextCharPos(text, i)) last = i;
  return last;
}

// pos must lie inside the text: the byte is read without a check.
bool IsTargetEnd(std::string_view text, size_t pos) {
  char c = text[pos];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || CharCodeAt(text, pos) == kWideSpace;
}

// kQuoted serves call_chapter, call_scene and call_cut, kCall serves call, and kShift serves the
// two shift statements. The form decides whether an opening quote is passed over, which trailing
// bytes are cut off and whether a variable may name the target.
enum class TargetForm { kQuoted, kCall, kShift };

struct CallTarget {
  std::string target;
  size_t next = 0;  // after the target and the blanks that follow it
};

// Reads the target of a call or shift statement whose keyword ends at pos.
CallTarget ReadCallTarget(std::string_view text, size_t pos, TargetForm form) {
  CallTarget result;
  size_t p = SkipBlanks(text, pos);
  if (form == TargetForm::kQuoted && p < text.size() && text[p] == '"') ++p;
  size_t start = p;
  while (p < text.size() && !IsTargetEnd(text, p)) p = NextCharPos(text, p);
  // The target runs to the next blank or line end, even inside quotes, so punctuation attached to
  // it is cut off afterwards.
  std::string_view target = text.substr(start, p - start);
  if (form == TargetForm::kShift) {
    if (!target.empty() && target.back() == ';') target.remove_suffix(1);
  } else {
    // For "@->intro"; the opening quote is already gone; the loop drops the ";" and then the
    // closing quote, which leaves @->intro. A last character of two bytes ends the loop, as last +
    // 1 is then not the size.
    std::string_view strip = form == TargetForm::kQuoted ? ";}/\"" : ";}/";
    while (!target.empty()) {
      size_t last = LastCharStart(target);
      if (last + 1 != target.size() || strip.find(target[last]) == std::string_view::npos) break;
      target.remove_suffix(1);
    }
  }
  result.target = std::string(target);
  // A target such as $next is replaced by the text of that variable; if there is no such variable,
  // the name itself stays the target.
  if (form == TargetForm::kQuoted && !result.target.empty() &&
      (result.target[0] == '#' || result.target[0] == '$')) {
    if (std::optional<ScriptVariable> v = FindVariable(result.target)) result.target = v->text;
  }
  result.next = SkipBlanks(text, p);
  return result;
}

// Splits "file->label"; without "->" the whole target is the file.
void SplitTarget(std::string_view target, std::string& file, std::string& label) {
  // The first "->" splits, so "@->intro" gives the file "@" and the label "intro".
  for (size_t i = 0; i < target.size(); i = NextCharPos(target, i)) {
    if (target[i] == '-' && i + 1 < target.size() && target[i + 1] == '>') {
      file = std::string(target.substr(0, i));
      label = std::string(target.substr(i + 2));
      return;
    }
  }
  file = std::string(target);
  label.clear();
}

// The first block of the context of the given kind and name, in the given file
// slot (any slot when slot < 0).
ScriptBlock* FindNamedBlock(ScriptContext& context, int slot, BlockKind kind, std::string_view name) {
  // An empty name finds nothing, even if a block has no name. Names are compared byte for byte, so
  // "Main" and "main" differ.
  if (name.empty()) return nullptr;
  std::lock_guard guard(ScriptRecordsMutex());
  for (ScriptBlock* b = &context.firstBlock; b != nullptr; b = b->next) {
    if (b->kind == kind && b->name == name && (slot < 0 || b->fileSlot == slot)) return b;
  }
  return nullptr;
}

// Hands control over by links and states alone. Both positions of the callee go back to the start
// of its body, so a block that has run before begins from the top again. The caller's own position
// is not touched; it comes from the handler's return value.
void LinkCallee(ScriptBlock& caller, ScriptBlock& callee, int autoDelete) {
  callee.autoDelete = autoDelete;
  caller.callee = &callee;
  callee.caller = &caller;
  callee.resumeAt = callee.bodyStart;
  callee.cursor = callee.bodyStart;
  callee.state.store(BlockState::kRunning);
  caller.state.store(BlockState::kWaitingForCallee);
}

// The scope of a called block and its name node. A name node that cannot be
// created stops the program.
void MakeCalleeScope(ScriptContext& context, ScriptBlock& callee, const std::string& scope,
                     std::string_view callerScope) {
  callee.scope = scope;
  std::string commandText = "CreateName(\"" + callee.name + "\");";
  if (!scene_hooks::CreateNameNode(callee.scope, context.ownerId.load(), callerScope, commandText)) SignalQuit();
}

// One failure line for a call that calls nothing; the statement goes on as
// before (it is consumed).
void SayCallRefused(std::string_view keyword, std::string_view file, std::string_view why) {
  ReportFailure(keyword, file, why);
}

// A block that calls itself is refused: it would wait for itself for ever.
void SaySelfCallRefused(std::string_view keyword, const ScriptBlock& block) {
  const char* kind = block.kind == BlockKind::kScene ? "scene" : "cut";
  SayCallRefused(keyword, "", std::string("the ") + kind + " \"" + Cp932ToUtf8(block.name) + "\" calls itself");
}

// Calls a scene or cut with a scope node, as call_scene and call_cut do.
void CallWithScope(ScriptBlock& block, ScriptContext& context, ScriptBlock* callee) {
  if (callee == &block) SaySelfCallRefused(block.kind == BlockKind::kScene ? "call_scene" : "call_cut", block);
  if (callee == nullptr || callee == &block) return;
  std::string scope;
  // The path is built before anything is linked: if that fails, the block has not been set to wait
  // for a callee and reads on.
  if (!BuildNodePath(callee->name, scope, block.scope)) return;
  LinkCallee(block, *callee, 1);
  MakeCalleeScope(context, *callee, scope, block.scope);
}

// Continues in another block without returning (shift_scene, shift_cut).
void ShiftTo(ScriptBlock& block, ScriptContext& context, ScriptBlock* target) {
  if (target == nullptr || target == &block) return;
  std::string callerScope = block.caller != nullptr ? block.caller->scope : std::string();
  std::string scope;
  if (!BuildNodePath(target->name, scope, callerScope)) return;
  // The target takes over the block's caller, which keeps waiting, so a chain of shifts does not
  // make the chain of callers longer.
  target->caller = block.caller;
  block.callee = target;
  target->resumeAt = target->bodyStart;
  target->cursor = target->bodyStart;
  target->state.store(BlockState::kRunning);
  block.state.store(BlockState::kEnded);
  // The old scope's nodes go before the target's name node is made. In the other order the
  // deletion could hit the new node when both blocks have the same path, for example a scene and a
  // cut of one name.
  scene_hooks::DeleteScopeNodes(context.ownerId.load(), block.scope);
  MakeCalleeScope(context, *target, scope, callerScope);
}

// Says why a call or shift statement called nothing; the statement goes on
// as before (it is consumed).
void RefuseCall(std::string_view keyword, std::string_view file, std::string_view why) {
  // An empty reason prints nothing, so callers can pass on LastScriptLoadFailure() without a test.
  if (!why.empty()) ReportFailure(keyword, file, why);
}

std::string NoBlockReason(std::string_view kind, std::string_view name, std::string_view where) {
  return "there is no " + std::string(kind) + " \"" + Cp932ToUtf8(name) + "\" " + std::string(where);
}

int SlotOfFile(ScriptBlock& block, ScriptContext& context, const std::string& file, std::string_view keyword) {
  // A file beginning with "@" means the block's own file, and nothing is opened. A negative result
  // must not reach FindNamedBlock, which would take it as a search through the whole context.
  if (!file.empty() && file[0] == '@') return block.fileSlot;
  const int slot = OpenScriptSlot(file, context);
  if (slot < 0) RefuseCall(keyword, file, LastScriptLoadFailure());
  return slot;
}

// The scene of a call_scene or shift_scene, or nullptr (said).
ScriptBlock* FindCalledScene(ScriptContext& context, int slot, const std::string& file, const std::string& label,
                             std::string_view keyword) {
  ScriptBlock* scene = FindNamedBlock(context, slot, BlockKind::kScene, label);
  const bool here = !file.empty() && file[0] == '@';
  if (scene == nullptr)
    RefuseCall(keyword, here ? std::string_view() : std::string_view(file),
               NoBlockReason("scene", label, here ? "in this file" : "in the file"));
  return scene;
}

// The cut of a call_cut, call or shift_cut in the block's file, or nullptr (said).
ScriptBlock* FindCalledCut(ScriptContext& context, const ScriptBlock& block, const std::string& name,
                           std::string_view keyword) {
  ScriptBlock* cut = FindNamedBlock(context, block.fileSlot, BlockKind::kCut, name);
  if (cut == nullptr) RefuseCall(keyword, "", NoBlockReason("cut", name, "in this file"));
  return cut;
}

// Walks text[pos, limit) by whole characters and calls visit(c, p) for every
// single-byte character outside double quotes and comments (a quote after a
// backslash inside a string does not close it). Stops at the first position
// visit accepts and returns it, or kNoPos.
template <typename Visit>
size_t ScanOutsideQuotes(std::string_view text, size_t pos, size_t limit, Visit visit) {
  // The scan starts outside a string, so pos must not lie within one. visit sees the characters in
  // text order and once each, which lets FindMatchingParen keep a count in it.
  bool quoted = false;
  bool afterBackslash = false;
  for (size_t p = pos; p < limit;) {
    if (!quoted && AtCommentStart(text, p)) {
      SkipCommentsAndLineEnds(text, p);
      afterBackslash = false;
      continue;
    }
    // Longer characters are stepped over whole, so a second byte that equals "{" or a backslash is
    // not taken for punctuation.
    size_t len = CharLength(text, p);
    if (len == 1) {
      char c = text[p];
      if (c == '"' && !(quoted && afterBackslash)) {
        quoted = !quoted;
      } else if (!quoted && visit(c, p)) {
        return p;
      }
      afterBackslash = c == '\\';
    } else {
      afterBackslash = false;
    }
    p += len;
  }
  return kNoPos;
}

// Position of the ")" matching the "(" at open (quotes and whole characters
// respected), or kNoPos.
size_t FindMatchingParen(std::string_view text, size_t open, size_t limit) {
  // open must be on the "(" itself, which raises the depth to 1. In "(a(b)c)" the depth goes 1, 2,
  // 1, 0, and the result is open + 6.
  int depth = 0;
  return ScanOutsideQuotes(text, open, limit, [&depth](char c, size_t) {
    if (c == '(') ++depth;
    return c == ')' && --depth == 0;
  });
}

// Position just past the ";" ending the statement at pos (outside quotes), or
// the limit.
size_t PastStatement(std::string_view text, size_t pos, size_t limit) {
  size_t semicolon = ScanOutsideQuotes(text, pos, limit, [](char c, size_t) { return c == ';'; });
  return semicolon == kNoPos ? limit : semicolon + 1;
}

// The first "{" or ";" outside quotes from pos: true when "{" comes first.
bool BraceComesFirst(std::string_view text, size_t pos, size_t limit) {
  // Tells the block form of an if from the one-line form: in "if (a) b; else { c; }" the ";" comes
  // first, so the result is false, as it is when neither is found.
  size_t found = ScanOutsideQuotes(text, pos, limit, [](char c, size_t) { return c == '{' || c == ';'; });
  return found != kNoPos && text[found] == '{';
}

size_t BodyLimit(const ScriptBlock& block, std::string_view text) {
  // The + 1 keeps the byte at bodyEnd itself within reach of the scans.
  return std::min(text.size(), block.bodyEnd + 1);
}

// Such a block goes on waiting in a select even when its context is not running, and it does not
// clear the shared events after the wait.
bool OnOwnThread(const ScriptBlock& block) { return block.threadMode.load() == 2; }

// The input codes a select waits for, in the order of its wait.
constexpr int kSelectCodes[] = {
    kInputEnterDown, kInputLeftDown, kInputLeftUp,     kInputEnterUp, kInputWheelUp, kInputWheelDown, kInputLeft,
    kInputRight,     kInputUp,       kInputDown,       kInputPageUp,  kInputPageDown, kInputEnd,      kInputHome,
};

void ResetSelectInputEvents(bool withAnyInput) {
  for (int code : kSelectCodes) {
    if (Event* e = GetWaitEvent(code)) e->Reset();
  }
  if (withAnyInput) {
    if (Event* e = GetWaitEvent(kInputAny)) e->Reset();
  }
}

void ResetEngineWakeEvents() {
  // Clearing quitEvent does not lose a quit for RunSelect, whose loop asks Quitting() before it
  // waits.
  EngineState& engine = Engine();
  engine.quitEvent.Reset();
  engine.stateChangedEvent.Reset();
  engine.variablesChangedEvent.Reset();
}

}  // namespace

// ---------------------------------------------------------------------------
// Loop stacks.

bool WhileLevelOpen(const ScriptBlock& block) { return block.whileStart[block.whileDepth % kMaxLoopLevels] != 0; }

// A start of 0 marks a free slot, for selects as for whiles. The modulo keeps the index inside the
// array whatever depth is stored.
bool SelectLevelOpen(const ScriptBlock& block) {
  return block.selectStart[block.selectDepth % kMaxLoopLevels] != 0;
}

// Depth 0 stands both for no loop and for one loop; whileStart[0] tells them apart. The first push
// therefore stays at 0 and the second goes to 1. When the stack is full the depth stays, and the
// new loop overwrites the innermost entry.
void PushWhileLevel(ScriptBlock& block, size_t start, size_t end) {
  if (block.whileStart[0] == 0) {
    block.whileDepth = 0;
  } else if (block.whileDepth < kMaxLoopLevels - 1) {
    ++block.whileDepth;
  }
  block.whileStart[block.whileDepth] = start;
  block.whileEnd[block.whileDepth] = end;
}

// At depth 0 the cleared start alone says that no loop is left.
void CloseWhileLevel(ScriptBlock& block) {
  block.whileStart[block.whileDepth] = 0;
  block.whileEnd[block.whileDepth] = 0;
  if (block.whileDepth > 0) --block.whileDepth;
}

// Finds the slot of the select at pos or gives it one. The search by position comes first because
// a select is met again when it has to wait and must find the end stored on its first pass;
// RunSelect knows a return visit by that non-zero end. selectDepth becomes the index of the slot,
// not a count.
int RegisterSelectLevel(ScriptBlock& block, size_t pos) {
  int slot = -1;
  for (int i = 0; i < kMaxLoopLevels && slot < 0; ++i) {
    if (block.selectStart[i] == pos) slot = i;
  }
  for (int i = 0; i < kMaxLoopLevels && slot < 0; ++i) {
    if (block.selectStart[i] == 0) slot = i;
  }
  // Every slot holds another select: reuse the current one.
  if (slot < 0) slot = block.selectDepth % kMaxLoopLevels;
  if (block.selectStart[slot] != pos) {
    block.selectEnd[slot] = 0;
    block.selectTaken[slot] = 0;
  }
  block.selectStart[slot] = pos;
  block.selectDepth = static_cast<uint8_t>(slot);
  return slot;
}

// lowerDepth is true when the current select ends by a choice or a break. It is false when a while
// around the select ends, or when the select's block has no end.
void CloseSelectLevel(ScriptBlock& block, int slot, bool lowerDepth) {
  block.selectStart[slot] = 0;
  block.selectEnd[slot] = 0;
  block.selectTaken[slot] = 0;
  if (lowerDepth && block.selectDepth > 0) --block.selectDepth;
}

void ClearLoopStacks(ScriptBlock& block) {
  block.whileStart.fill(0);
  block.whileEnd.fill(0);
  block.selectStart.fill(0);
  block.selectEnd.fill(0);
  block.selectTaken.fill(0);
  block.whileDepth = 0;
  block.selectDepth = 0;
}

// Returns cursor itself while it is still inside the innermost open level, otherwise the position
// to jump to. A select whose end is not yet known does not count as open here.
size_t AdvanceLoopLevels(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  const int wd = block.whileDepth % kMaxLoopLevels;
  const int sd = block.selectDepth % kMaxLoopLevels;
  const bool whileOpen = block.whileStart[wd] != 0;
  const bool selectOpen = block.selectStart[sd] != 0 && block.selectEnd[sd] != 0;
  if (!whileOpen && !selectOpen) return cursor;
  // The level with the larger start is the inner one and is the one handled. With a while from 100
  // to 300 and a select from 150 to 200, position 200 belongs to the select and, once that is
  // closed, 300 to the while.
  const bool takeWhile = whileOpen && (!selectOpen || block.whileStart[wd] > block.selectStart[sd]);
  if (takeWhile) {
    if (cursor < block.whileEnd[wd]) return cursor;
    const size_t start = block.whileStart[wd];
    const size_t end = block.whileEnd[wd];
    // RunExpressionStatement reads from block.cursor and moves it, so a true condition goes on
    // right behind itself.
    block.cursor = start;
    if (RunExpressionStatement(block, context) != 0) return block.cursor;
    // The loop ends: selects opened inside it end with it.
    for (int i = 0; i < kMaxLoopLevels; ++i) {
      if (block.selectStart[i] != 0 && block.selectStart[i] > start && block.selectEnd[i] != 0 &&
          block.selectEnd[i] <= end) {
        CloseSelectLevel(block, i, false);
        scene_hooks::SetArrowCursor();
      }
    }
    CloseWhileLevel(block);
    return end;
  }
  if (cursor < block.selectEnd[sd]) return cursor;
  if (block.selectTaken[sd]) {
    size_t end = block.selectEnd[sd];
    CloseSelectLevel(block, sd, true);
    return end;
  }
  // No case was chosen: the select waits for input again.
  (void)text;
  // Back at the keyword, RunSelect runs again with selectEnd set, which is its waiting pass.
  return block.selectStart[sd];
}

// ---------------------------------------------------------------------------
// Calls.

size_t RunCallChapter(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  // 12 is the length of "call_chapter"; the other call and shift handlers add the length of their
  // own keyword in the same way.
  CallTarget t = ReadCallTarget(text, cursor + 12, TargetForm::kQuoted);
  std::string file, label;
  SplitTarget(t.target, file, label);
  if (!file.empty() && file[0] == '@') {
    // Slot -1 searches the loaded files of the whole context, while scenes and cuts are looked up
    // in one file.
    ScriptBlock* chapter = FindNamedBlock(context, -1, BlockKind::kChapter, label);
    if (chapter == nullptr) RefuseCall("call_chapter", "", NoBlockReason("chapter", label, "in the loaded files"));
    if (chapter != nullptr && chapter != &block) LinkCallee(block, *chapter, 1);
    return t.next;
  }
  // The default chapter is "main" in lower case, but the default scene is "Main".
  if (label.empty()) label = "main";
  if (ChainIsFull(context)) {
    SayCallRefused("call_chapter", file,
                   "the chapter \"" + Cp932ToUtf8(label) + "\" is not called: " + std::to_string(kMaxChainLinks + 1) +
                       " chapters already run one inside another, the most a game may nest");
    return t.next;
  }
  ScriptContext* callee = LoadScriptFile(file, label, &context);
  if (callee == nullptr) {
    RefuseCall("call_chapter", file, LastScriptLoadFailure());
    return t.next;
  }
  if (ScriptBlock* first = callee->currentBlock.load()) first->autoDelete = 1;
  // A chapter from a file runs in a context of its own. The contexts are linked both ways before
  // the running flags change over, so the callee is not marked as running while it still has no
  // caller.
  context.calleeContext.store(callee);
  callee->callerContext.store(&context);
  context.running.store(0);
  callee->running.store(1);
  block.state.store(BlockState::kWaitingForCallee);
  return t.next;
}

size_t RunCallScene(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  CallTarget t = ReadCallTarget(text, cursor + 10, TargetForm::kQuoted);
  std::string file, label;
  SplitTarget(t.target, file, label);
  if (label.empty()) label = "Main";
  int slot = SlotOfFile(block, context, file, "call_scene");
  if (slot < 0) return t.next;
  CallWithScope(block, context, FindCalledScene(context, slot, file, label, "call_scene"));
  return t.next;
}

size_t RunCallCut(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  CallTarget t = ReadCallTarget(text, cursor + 8, TargetForm::kQuoted);
  CallWithScope(block, context, FindCalledCut(context, block, t.target, "call_cut"));
  return t.next;
}

size_t RunCall(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  CallTarget t = ReadCallTarget(text, cursor + 4, TargetForm::kCall);
  ScriptBlock* cut = FindCalledCut(context, block, t.target, "call");
  if (cut != nullptr && cut != &block) {
    // Unlike call_cut, this makes no name node and passes autoDelete as 0. The cut shares the
    // caller's scope, so paths built in it start from the same place.
    LinkCallee(block, *cut, 0);
    cut->scope = block.scope;
  }
  if (cut == &block) SaySelfCallRefused("call", block);
  return t.next;
}

size_t RunShiftScene(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  // The shift form cuts off one ";" and does not look up variables: "shift_scene @->end;" gives
  // "@->end".
  CallTarget t = ReadCallTarget(text, cursor + 11, TargetForm::kShift);
  std::string file, label;
  SplitTarget(t.target, file, label);
  if (label.empty()) label = "Main";
  int slot = SlotOfFile(block, context, file, "shift_scene");
  if (slot < 0) return t.next;
  ShiftTo(block, context, FindCalledScene(context, slot, file, label, "shift_scene"));
  return t.next;
}

size_t RunShiftCut(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  CallTarget t = ReadCallTarget(text, cursor + 9, TargetForm::kShift);
  ShiftTo(block, context, FindCalledCut(context, block, t.target, "shift_cut"));
  return t.next;
}

// ---------------------------------------------------------------------------
// Flow.

size_t RunBreak(ScriptBlock& block, ScriptContext&, std::string_view, size_t cursor) {
  const int wd = block.whileDepth % kMaxLoopLevels;
  const int sd = block.selectDepth % kMaxLoopLevels;
  const bool whileOpen = block.whileStart[wd] != 0;
  const bool selectOpen = block.selectStart[sd] != 0;
  // The later start is the inner level, so a break in a select inside a while leaves the select
  // and not the loop. A select without a known end counts here too; reading then goes on behind
  // the word, which is 5 bytes long.
  if (selectOpen && (!whileOpen || block.selectStart[sd] > block.whileStart[wd])) {
    size_t end = block.selectEnd[sd];
    CloseSelectLevel(block, sd, true);
    scene_hooks::SetArrowCursor();
    return end != 0 ? end : cursor + 5;
  }
  if (whileOpen) {
    // The end has to be read first, as closing the level sets it to 0.
    size_t end = block.whileEnd[wd];
    CloseWhileLevel(block);
    return end;
  }
  return cursor + 5;
}

size_t RunReturn(ScriptBlock& block, ScriptContext&, std::string_view, size_t) {
  // With a level left open, AdvanceLoopLevels would find the cursor at or past its end and could
  // jump back into the loop or select.
  ClearLoopStacks(block);
  scene_hooks::SetArrowCursor();
  return block.bodyEnd;
}

size_t RunWhile(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  size_t condition = SkipBlanks(text, cursor + 5);
  size_t end = FindBlockEnd(text, condition);
  block.cursor = condition;
  int32_t value = RunExpressionStatement(block, context);
  // The condition has been evaluated by now, so its side effects happen once even if the loop has
  // no block; no level is opened then.
  if (end == kNoPos) return condition;
  if (value == 0) return end;
  // The stored start is the condition and not the keyword: AdvanceLoopLevels evaluates it from
  // there at the end of a turn, without coming through here again.
  PushWhileLevel(block, condition, end);
  return condition;
}

size_t RunIf(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  const size_t limit = BodyLimit(block, text);
  size_t p = SkipBlanksAndComments(text, cursor + 2, limit);
  if (p >= text.size() || text[p] != '(') return p;
  const bool braceForm = BraceComesFirst(text, p, limit);
  size_t after;
  int32_t value;
  if (braceForm) {
    block.cursor = p;
    value = RunExpressionStatement(block, context);
    after = block.cursor;
  } else {
    // One-line form "if (cond) statement;": the condition ends at its ")".
    size_t close = FindMatchingParen(text, p, limit);
    // An unclosed condition is taken to run to the end of the body.
    if (close == kNoPos) close = limit > p ? limit - 1 : p;
    value = EvaluateStatementRange(block, context, p, close + 1);
    after = close + 1;
  }
  // A following else is left unread; RunElse meets it later and skips its branch.
  if (value != 0) return after;

  // Skip the branch, then look for an "else".
  size_t q;
  bool closingSeen;
  if (braceForm) {
    q = FindBlockEnd(text, p);
    if (q == kNoPos) {
      // A block without an end cannot be skipped as a whole, so just the rest of the line is.
      size_t lf = FindChar(text, '\n', p);
      return lf == std::string_view::npos ? limit : lf;
    }
    // The search for an else may step over one "}", that of the branch itself; a second one
    // belongs to the surrounding block and ends the search. The one-line form has no brace of its
    // own, so there the first "}" ends it.
    closingSeen = false;
  } else {
    q = PastStatement(text, after, limit);
    closingSeen = true;
  }
  while (q < limit) {
    if (MatchKeyword(text, q, "else")) {
      // The else has to be passed here, because the dispatcher would send it to RunElse, which
      // skips the branch. For "else { x" at 40, r goes from 44 over the brace to the x at 47, and
      // 46 is returned.
      size_t r = q + 4;
      for (;;) {
        r = SkipBlanksAndComments(text, r, limit);
        if (r >= limit || (text[r] != '{' && text[r] != '}')) break;
        ++r;
      }
      return r > 0 ? r - 1 : r;
    }
    if (size_t blank = BlankLength(text, q)) {
      q += blank;
      continue;
    }
    if (text[q] == '{') {
      ++q;
      continue;
    }
    if (text[q] == '}') {
      // One byte back, so that the "}" of the surrounding block is still ahead of the cursor.
      if (closingSeen) return q - 1;
      closingSeen = true;
      ++q;
      continue;
    }
    size_t c = q;
    // The test c > q makes sure that the loop moves forward.
    if (SkipCommentsAndLineEnds(text, c) && c > q) {
      q = c;
      continue;
    }
    // Something other than an else follows, so reading goes on just before it.
    return q - 1;
  }
  return limit;
}

size_t RunElse(ScriptBlock& block, ScriptContext&, std::string_view text, size_t cursor) {
  // An else is met here after its if was true, since RunIf steps over the word itself when the
  // condition is false. So the branch is skipped without a test.
  const size_t limit = BodyLimit(block, text);
  // Comments may stand between "else" and its branch.
  size_t p = SkipBlanksAndComments(text, cursor + 4, limit);
  if (MatchKeyword(text, p, "if")) {
    // "else if": skip that if's branch; a further else is met next.
    size_t cond = SkipBlanksAndComments(text, p + 2, limit);
    // A one-line "else if" ends at the first ";" behind its condition; the block form ends where
    // FindBlockEnd says.
    if (cond < limit && text[cond] == '(' && !BraceComesFirst(text, cond, limit)) {
      size_t close = FindMatchingParen(text, cond, limit);
      return close == kNoPos ? limit : PastStatement(text, close + 1, limit);
    }
    size_t end = FindBlockEnd(text, p);
    return end == kNoPos ? limit : end;
  }
  if (p < limit && text[p] != '{') {
    // One-line else: skip its statement.
    return PastStatement(text, p, limit);
  }
  size_t end = FindBlockEnd(text, p);
  return end == kNoPos ? limit : end;
}

// ---------------------------------------------------------------------------
// select and case.

size_t RunSelect(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  // A select runs in two passes. The first stores its end and goes straight on to the cases, so
  // they are tested once without a wait. If none is taken, AdvanceLoopLevels comes back to this
  // position, and the second pass waits for input before the cases are tested again.
  const size_t selectPos = cursor;
  const int slot = RegisterSelectLevel(block, selectPos);
  size_t brace = SkipBlanks(text, cursor + 6);
  if (brace >= text.size() || text[brace] != '{') {
    size_t found = FindChar(text, '{', brace);
    brace = found == std::string_view::npos ? text.size() : found;
  }
  block.selectTaken[slot] = 0;

  if (block.selectEnd[slot] == 0) {
    size_t end = brace < text.size() ? FindBlockEnd(text, brace) : kNoPos;
    if (end == kNoPos) {
      // Without an end there is no place to come back from, so the level is dropped and the text
      // is read on from the brace.
      CloseSelectLevel(block, slot, false);
      return brace;
    }
    block.selectEnd[slot] = end;
    // RunCase passes inputFlagAtWait to UpdateButtons, and the mouse position stored below shows
    // the next pass whether the mouse has moved.
    block.inputFlagAtWait = scene_hooks::InputPressFlag();
    scene_hooks::ClearHoveredButton();
    scene_hooks::ClearButtonGroupMarks();
    ResetSelectInputEvents(false);
    int32_t x, y;
    scene_hooks::GameMousePosition(x, y);
    block.selectCursorX = x;
    block.selectCursorY = y;
    return brace;
  }

  // Back from the select's end without a choice: wait for input.
  EngineState& engine = Engine();
  // Signals from before this wait are cleared so that they do not end it at once. A quit or state
  // change lost this way is still noticed, because the loop below tests both directly.
  ResetEngineWakeEvents();
  BlockEvent(block).Reset();
  {
    int32_t x, y;
    scene_hooks::GameMousePosition(x, y);
    // If the mouse has moved since its position was stored, the any-input event is set by hand, so
    // the wait ends at once and the cases are tested again.
    if (x != block.selectCursorX || y != block.selectCursorY) {
      if (Event* any = GetWaitEvent(kInputAny)) any->Set();
    }
    block.selectCursorX = -1;
    block.selectCursorY = -1;
  }
  if (OnOwnThread(block) || scene_hooks::FramesRunning()) {
    scene_hooks::MarkAllNodesForRedraw();
  } else {
    // The SuspendFrames(0) calls after the wait and in RunCase are the counterpart of this one.
    scene_hooks::SuspendFrames(1);
  }

  // Room for the four engine and block events, the any-input event and the 14 entries of
  // kSelectCodes. add() does not check the bound, so a longer kSelectCodes needs larger arrays.
  Event* events[4 + 1 + 14];
  int codes[4 + 1 + 14];
  int count = 0;
  auto add = [&](Event* e, int code) {
    // An event that does not exist is left out of both arrays, so the index from WaitAny still
    // leads to the right code.
    if (e != nullptr) {
      events[count] = e;
      codes[count] = code;
      ++count;
    }
  };
  // These share the variable woke with the input codes and must not equal one of them.
  constexpr int kQuit = -1, kStateChange = -2, kVariables = -3, kBlockEvent = -4;
  add(&engine.quitEvent, kQuit);
  add(&engine.stateChangedEvent, kStateChange);
  add(&engine.variablesChangedEvent, kVariables);
  add(&BlockEvent(block), kBlockEvent);
  add(GetWaitEvent(kInputAny), kInputAny);
  for (int code : kSelectCodes) add(GetWaitEvent(code), code);

  const int32_t startState = context.startState.load();
  int woke = kStateChange;
  for (;;) {
    if (Quitting()) {
      woke = kQuit;
      break;
    }
    // The state is compared with the one the context started in. A context that has stopped
    // running ends the wait too, except for a block on its own thread.
    if (engine.state.load() != startState || (!context.running.load() && !OnOwnThread(block))) {
      woke = kStateChange;
      break;
    }
    // Waits in slices so that a state change signalled just before the wait
    // began is still seen through the state word.
    int index;
    {
      const MarkedWait marked;  // a save may read this block's records meanwhile
      index = WaitAny(std::span<Event* const>(events, count), 100);
    }
    if (index >= 0) {
      woke = codes[index];
      break;
    }
  }

  // Only with an unchanged state are the snapshots renewed for the cases that are tested next and
  // the wake-up acted on.
  if (engine.state.load() == startState) {
    block.inputFlagAtWait = scene_hooks::InputPressFlag();
    int32_t x, y;
    scene_hooks::GameMousePosition(x, y);
    block.selectCursorX = x;
    block.selectCursorY = y;
    if (woke == kQuit || woke == kStateChange) {
      scene_hooks::SetArrowCursor();
    } else if (woke == kVariables) {
      if (engine.state.load() == kStateSubScreen && !OnOwnThread(block) && scene_hooks::FramesRunning()) {
        scene_hooks::SuspendFrames(0);
      }
    } else if (woke == kBlockEvent) {
      // Nothing: the cases are tested again.
    } else if (woke == kInputAny) {
      // The event may have been set by hand above; left set, it would end the next wait as well.
      if (Event* any = GetWaitEvent(kInputAny)) any->Reset();
    } else {
      block.lastInputCode = woke;
      if (woke == kInputEnterDown || woke == kInputLeftDown) {
        uint32_t ms = 4;
        if (scene_hooks::FramesRunning()) {
          double factor = CurrentSpeedFactor();
          // An interval of 16 ms at speed factor 2 gives a pause of 8 ms. A factor of 0 falls back
          // to 4 ms instead of dividing by it.
          ms = factor > 0 ? static_cast<uint32_t>(scene_hooks::FrameIntervalMs() / factor) : 4;
        }
        WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, ms);
      }
      if (OnOwnThread(block) && (woke == kInputEnterDown || woke == kInputLeftDown || woke == kInputWheelDown)) {
        WaitForEngineEvents(kWaitQuit | kWaitStateChanged, nullptr, 16);
      }
    }
  }
  int32_t state = engine.state.load();
  // The events are shared, so a block on its own thread does not clear them here, where other
  // blocks may be waiting for them.
  if ((state == kStateRunning || state == kStateSubScreen) && !OnOwnThread(block)) {
    ResetEngineWakeEvents();
    ResetSelectInputEvents(true);
  }
  // Staying on the keyword lets the same select run again: RegisterSelectLevel finds its slot with
  // the end still stored, so it goes back to waiting. Otherwise reading goes on at the brace, with
  // the cases.
  if (engine.state.load() != startState) return selectPos;
  return brace;
}

size_t RunCase(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor) {
  const size_t limit = BodyLimit(block, text);
  size_t p = SkipBlanks(text, cursor + 4);
  std::string label;
  bool skip = false;
  if (p < limit && text[p] == '"') {
    size_t q = p + 1;
    while (q < limit && text[q] != '"') q = NextCharPos(text, q);
    label = std::string(text.substr(p + 1, q - p - 1));
    // An empty quoted label names no button, so its block is skipped like that of a case not
    // chosen.
    if (label.empty()) skip = true;
    p = q < limit ? q + 1 : limit;
  } else {
    size_t q = p;
    while (q < limit && BlankLength(text, q) == 0 && text[q] != ':' && text[q] != ';' && text[q] != '{') {
      q = NextCharPos(text, q);
    }
    std::string value;
    // An unquoted label is evaluated first. If the result looks like a variable name, the text of
    // that variable is used, or the result itself when there is no such variable.
    EvalArgument(&value, &block, text.substr(p, q - p));
    if (!value.empty() && (value[0] == '#' || value[0] == '$')) {
      if (std::optional<ScriptVariable> v = FindVariable(value)) value = v->text;
    }
    label = std::move(value);
    p = q;
  }
  p = SkipBlanks(text, p);
  if (p < limit && text[p] == ':') ++p;
  // The text is cut at limit so that a "{" behind this body is not taken for the case's own.
  size_t brace = FindChar(text.substr(0, limit), '{', p);
  if (brace == std::string_view::npos) return p;
  size_t end = FindBlockEnd(text, brace);
  if (end == kNoPos) return p;

  const int sd = block.selectDepth % kMaxLoopLevels;
  // Once a case has been taken the others are passed over, so one pass runs at most one of them. A
  // case outside an open select is passed over too.
  if (skip || block.selectTaken[sd] || block.selectStart[sd] == 0 || block.selectEnd[sd] == 0) return end;
  // The scope "menu" and the label "yes" give "menu/yes".
  std::string path = block.scope.empty() ? label : block.scope + "/" + label;
  if (!scene_hooks::UpdateButtons(context.ownerId.load(), &block, path, block.inputFlagAtWait)) return end;
  if (!OnOwnThread(block) && scene_hooks::FramesRunning()) scene_hooks::SuspendFrames(0);
  // The stored press is used up and the select marked as taken: later cases are skipped, and at
  // the select's end AdvanceLoopLevels closes it instead of going back to wait.
  block.inputFlagAtWait = 0;
  block.selectTaken[sd] = 1;
  scene_hooks::ClearHoveredButton();
  return brace;
}

// ---------------------------------------------------------------------------

int DispatchControlKeyword(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t& cursor) {
  // The result is 1 with the cursor moved when a keyword stands here, and 0 with the cursor
  // untouched otherwise. Case counts, so the command "Wait" is not caught by the entry "wait".
  if (cursor >= text.size()) return 0;
  using Handler = size_t (*)(ScriptBlock&, ScriptContext&, std::string_view, size_t);
  struct Keyword {
    std::string_view word;
    Handler handler;
  };
  static constexpr Keyword kKeywords[] = {
      {"call_chapter", RunCallChapter}, {"call_scene", RunCallScene}, {"call_cut", RunCallCut},
      {"call", RunCall},                {"shift_scene", RunShiftScene}, {"shift_cut", RunShiftCut},
      {"break", RunBreak},              {"return", RunReturn},           {"wait", nullptr},
      {"while", RunWhile},              {"select", RunSelect},           {"case", RunCase},
      {"if", RunIf},                    {"else", RunElse},               {"begin:", nullptr},
      {"debugmessage", nullptr},
  };
  const char first = text[cursor];
  for (const Keyword& k : kKeywords) {
    if (k.word[0] != first || !MatchKeyword(text, cursor, k.word)) continue;
    if (k.handler != nullptr) {
      // Handlers may move block.cursor while they evaluate a condition, but the position that
      // counts here is their return value.
      cursor = k.handler(block, context, text, cursor);
    } else if (k.word == "begin:") {
      cursor += k.word.size();
    } else {
      // "wait" and "debugmessage" do nothing: the rest is read as usual.
      cursor += 1;
    }
    return 1;
  }
  return 0;
}

}  // namespace orv
