// A small hand-made script state for the KVSS tests: two contexts of the
// normal chain, the first with files in slots 0, 1 and 3 loaded in the order
// 0, 3, 1, a function block that holds a text parameter, an empty one and a
// two-character scratch string, a while level that starts at its block's
// first byte, and links between blocks and between the contexts.
#pragma once

#include <string>
#include <string_view>

#include "script/preprocess.h"
#include "script/script_context.h"

namespace orv::testing_scripts {

struct HandState {
  ScriptContext* first = nullptr;
  ScriptContext* second = nullptr;
  ScriptBlock* main = nullptr;   // chapter main of slot 0, waiting for f
  ScriptBlock* f = nullptr;      // function f of slot 0, the current block
  ScriptBlock* three = nullptr;  // scene three of slot 3
  ScriptBlock* one = nullptr;    // scene one of slot 1
  ScriptBlock* other = nullptr;  // chapter main of the second context
};

inline const std::string kSlot0Text =
    "\nchapter main {\n  while ($x == 0) { $y = 1; }\n  f(\"ab\");\n}\n"
    "function f(\"p\", \"q\") {\n  $z = 1;\n}\n";
inline const std::string kSlot3Text = "\nscene three {\n  $t = 1;\n}\n";
inline const std::string kSlot1Text = "\nscene one {\n  $o = 1;\n}\n";
inline const std::string kOtherText = "\nchapter main {\n  $q = 1;\n}\n";

// Puts a text into a slot as a loader would (without reading a file).
inline bool FillSlot(ScriptContext& c, int slot, std::string_view path, std::string_view text, uint32_t loadTime) {
  ScriptFileSlot& s = c.slots[slot];
  s.used = true;
  s.path = path;
  s.text = text;
  c.loadTimes[slot] = loadTime;
  return ParseBlockHeaders(c, slot);
}

inline ScriptBlock* NamedBlock(ScriptContext& c, std::string_view name) {
  for (ScriptBlock* b = &c.firstBlock; b; b = b->next) {
    if (b->inUse && b->name == name) return b;
  }
  return nullptr;
}

// Builds the state in the normal chain (which must be empty).
inline HandState MakeHandState() {
  HandState s;
  ScriptContext& head = GetScriptRuntime().normalChain;
  s.first = AllocContext(&head);
  FillSlot(*s.first, 0, "g\\s0.txt", kSlot0Text, 100);
  FillSlot(*s.first, 3, "g\\s3.txt", kSlot3Text, 200);
  FillSlot(*s.first, 1, "g\\s1.txt", kSlot1Text, 300);
  s.second = AllocContext(&head);
  FillSlot(*s.second, 0, "g\\other.txt", kOtherText, 400);
  s.main = NamedBlock(*s.first, "main");
  s.f = NamedBlock(*s.first, "f");
  s.three = NamedBlock(*s.first, "three");
  s.one = NamedBlock(*s.first, "one");
  s.other = NamedBlock(*s.second, "main");

  s.first->ownerId = 77;
  s.second->ownerId = 78;
  s.first->running = 0;
  s.second->running = 1;
  s.first->currentBlock = s.f;
  s.second->currentBlock = s.other;
  s.first->calleeContext = s.second;
  s.second->callerContext = s.first;

  s.main->state = BlockState::kWaitingForCallee;
  s.main->callee = s.f;
  s.main->resumeAt = s.main->bodyStart + 40;
  s.main->whileStart[0] = s.main->bodyStart;
  s.main->whileEnd[0] = s.main->bodyStart + 30;
  s.main->scope = "top";
  s.f->state = BlockState::kRunning;
  s.f->caller = s.main;
  s.f->resumeAt = s.f->bodyStart + 3;
  s.f->parameterValues[0] = "ab";
  s.f->parameterValues[1] = "";
  s.f->scratch[0] = "xy";
  s.f->thread = 5;  // some live thread: written as 1
  s.other->state = BlockState::kRunning;
  s.other->resumeAt = s.other->bodyStart;
  return s;
}

}  // namespace orv::testing_scripts
