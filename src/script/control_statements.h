// The control statements: calls of chapters, scenes and cuts, tail calls,
// while and select loops with their 8-level stacks, case, if/else, break,
// return, and the markers begin:, wait and debugmessage.
#pragma once

#include <cstddef>
#include <string_view>

namespace orv {

struct ScriptContext;
struct ScriptBlock;

// Tries the control keywords at cursor; returns 1 and sets cursor to the
// handler's result when one matched, else 0.
int DispatchControlKeyword(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t& cursor);

// The handlers: each takes the cursor at its keyword and returns the new one.
size_t RunCallChapter(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunCallScene(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunCallCut(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunCall(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunShiftScene(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunShiftCut(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunBreak(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunReturn(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunWhile(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunSelect(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunCase(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunIf(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);
size_t RunElse(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);

// Loop stacks. Positions 0 mean "none" (a body never starts at offset 0).
void PushWhileLevel(ScriptBlock& block, size_t start, size_t end);
void CloseWhileLevel(ScriptBlock& block);
// The select slot of the select statement at pos (registered when new).
int RegisterSelectLevel(ScriptBlock& block, size_t pos);
void CloseSelectLevel(ScriptBlock& block, int slot, bool lowerDepth);
bool WhileLevelOpen(const ScriptBlock& block);
bool SelectLevelOpen(const ScriptBlock& block);
// Clears both stacks, depths and taken flags.
void ClearLoopStacks(ScriptBlock& block);
// After a statement: closes or repeats the innermost while or select level
// whose end the cursor reached. Returns the new cursor.
size_t AdvanceLoopLevels(ScriptBlock& block, ScriptContext& context, std::string_view text, size_t cursor);

}  // namespace orv
