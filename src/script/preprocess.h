// Script preprocessing: the passes that run once when a file is loaded into a
// context (include lines, block headers, nested blocks, "<PRE" text blocks and
// bare brace blocks), and the two scanners the interpreter and the text layer
// share (brace matching and comment skipping).
//
// Script syntax, as accepted here:
//   - comments: "//" to the line end, nested "/* */", and a line whose first byte
//     is "." up to its line end; never inside double quotes;
//   - "#include "name"" anywhere outside double quotes;
//   - block headers "chapter" (first file only), "scene", "cut", "function",
//     preceded by a blank byte and followed by a blank, then the name and the
//     body in braces; a function name is followed by "(" parameters ")";
//   - "begin:" followed by a blank marks a block's restart point;
//   - "<PRE name>" "[head]" text ... "</PRE>" text blocks (PRE in any case).
//
// Every scanner steps whole Shift-JIS characters, so a trail byte that equals
// '\', '{', '}', '"' or '/' never counts as that character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/script_context.h"

namespace orv {

// Byte that the passes write over blanks after text-block tags, heads and bare
// blocks; read-flag registration turns it into a line feed that counts as read.
constexpr char kPreprocessedLineEnd = 0x10;

// Moves the cursor over one comment or line end and returns true, or returns
// false without moving. After a line end, a "." line is skipped up to (not past)
// its own line end.
bool SkipCommentsAndLineEnds(std::string_view text, size_t& cursor);

// True at "//" or "/*".
bool AtCommentStart(std::string_view text, size_t pos);

// Position of the "}" that closes the brace count started at pos (braces inside
// double quotes, comments and text blocks do not count), or kNoPos.
size_t FindBlockEnd(std::string_view text, size_t pos);

// At the "<PRE" of a complete text block: the position just past its closing
// "</PRE>", found as the text-block pass finds it (one nested pair of tags in
// an entry belongs to the entry, brace groups in an entry are script). kNoPos
// anywhere else. Scanners jump over text blocks so that the prose's quotes and
// words are never read as code.
size_t SkipTextBlock(std::string_view text, size_t pos);

// Loads the files named by include lines into further slots of the context.
// Does nothing during a saved-game load (engine state 514).
bool ProcessIncludes(ScriptContext& context, std::string_view text);

// Finds every block of one slot's text, records its blocks, regions and text
// entries, and registers the file's read flags (unless told not to: a text
// carried by a saved game registers them when its context is installed).
// False on a parse failure.
bool ParseBlockHeaders(ScriptContext& context, int slot, bool registerReadFlags = true);

// The steps of ParseBlockHeaders, on the slot's text (which the text-block
// steps may change: blanks after tags and heads become kPreprocessedLineEnd).
// ParseFunctionParameters reads "(" ... ")" at pos and returns the position after it.
size_t ParseFunctionParameters(ScriptBlock& block, std::string_view text, size_t pos);
// Sets the body positions from the first "{" at or after pos; returns the
// closing brace or kNoPos.
size_t FindBlockBody(ScriptBlock& block, std::string_view text, size_t pos);
bool ParseNestedBlocks(ScriptContext& context, ScriptBlock& block, size_t closingBrace);
bool ParseTextBlocks(ScriptContext& context, ScriptBlock& block, size_t closingBrace);
// At a "{" inside a text entry: records a bare brace block and returns the
// position of its last closing brace, or kNoPos.
size_t ParseAnonymousBlock(ScriptContext& context, int slot, std::string& text, size_t openBrace);

}  // namespace orv
