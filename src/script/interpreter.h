// The statement interpreter and the script threads. One script thread runs
// each chain of contexts (the scenario on the normal screen, a system screen
// in engine state 400); a block thread runs each block that executes on its
// own (processes, script blocks of text pages). Every thread runs the same
// statement loop, InterpretStatements, which reads the block's text in place
// one statement at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/thread_table.h"

namespace orv {

struct ScriptContext;
struct ScriptBlock;

// Runs the block's statements from its resume point until it ends, waits for
// a callee, or the engine leaves the states in which scripts run. Returns 1,
// or 0 when block is null.
int InterpretStatements(ScriptContext* context, ScriptBlock* block);

// Evaluates the statement at the block's cursor (up to ";", consumed, or "{",
// not consumed, outside quotes; blanks dropped) and returns its value with
// the fraction cut off. Moves the block's cursor past the statement.
int32_t RunExpressionStatement(ScriptBlock& block, ScriptContext& context);
// The same over text[begin, end) only; the cursor is left alone.
int32_t EvaluateStatementRange(ScriptBlock& block, ScriptContext& context, size_t begin, size_t end);

// Thread procedures (argument: the chain head context, the block).
void ScriptThread(void* chainHead);
void BlockThread(void* block);
// Starts BlockThread for the block and records its handle in the block.
ThreadHandle StartBlockThread(ScriptBlock& block);

// The game-start step: loads the start script into the normal chain and
// starts its script thread. 1 or 0.
int StartMainScript();
// Opens a system screen (engine state 400) running the named script; with a
// flag variable, a request that cannot open the screen clears that variable
// instead. 1 when the request was taken.
int RequestSubScript(std::string_view name, std::string_view flagVariable = {});
int StartSubScript(std::string_view name);
// Stops the script threads of both chains (when quitting, restarting or
// loading) or of the current screen's chain, and frees their contexts. 1.
int StopScriptThreads();

// Names the start script and the close script (the close question may open
// even while the menu is locked). The settings set them at game start.
void SetStartScriptName(std::string_view name);
void SetPendingStartScriptName(std::string_view name);
void SetCloseScriptName(std::string_view name);

// Whether statements of the context may run: waits in 100 ms steps while the
// script gate is closed or the engine state differs from startState, and
// gives up when the context stops running. Non-zero when the engine state is
// one in which scripts run and quitting has not begun.
int WaitUntilContextMayRun(ScriptContext& context, int32_t startState);

// Before a wait (flag 1) lets the frames run; after it (flag 0) suspends them
// again. Returns 1 when this call resumed or suspended the frames.
int PrepareFramesForWait(int flag, const ScriptBlock& block);

void PublishBlockName(ScriptBlock& block);
void EndBlock(ScriptBlock& block, ScriptContext& context);
// Sets the text-block variables of the text block of the given region.
void PresentTextBlock(const ScriptBlock& block, int regionIndex);
void SetIntrudeVariable(int value);

// A process request: stores the state and pulses the block's event.
void RequestBlockState(ScriptBlock& block, int32_t state);

// The block's event (manual-reset, created set): a process pulses it when it
// pauses or finishes, requests pulse it to wake the process.
class Event;
Event& BlockEvent(const ScriptBlock& block);

}  // namespace orv
