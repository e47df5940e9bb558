// Feeds arbitrary bytes to the build step of the script-state block KVSS and
// checks that whatever it accepts holds only positions inside its texts and
// loop depths the stacks have.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "script/read_flags.h"
#include "script/script_state_block.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckContext(orv::ScriptContext& context) {
  Check(context.next == nullptr && context.ownerId.load() == -1);
  for (orv::ScriptBlock* b = &context.firstBlock; b; b = b->next) {
    if (!b->inUse) continue;
    std::string_view text = orv::BlockText(context, *b);
    const size_t limit = b->bodyEnd + 1;
    Check(b->resumeAt >= b->bodyStart && b->resumeAt <= std::max(limit, b->bodyStart) && b->resumeAt <= text.size());
    Check(b->whileDepth < orv::kMaxLoopLevels && b->selectDepth < orv::kMaxLoopLevels);
    for (const auto* stack : {&b->whileStart, &b->whileEnd, &b->selectStart, &b->selectEnd}) {
      for (size_t pos : *stack) Check(pos == 0 || pos <= text.size());
    }
    Check(b->thread == orv::kNoThread);
    for (const std::string& s : b->scratch) Check(s.size() < orv::kScratchStringBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<orv::ScriptStateBuild> build = orv::BuildScriptState(std::span<const uint8_t>(data, size));
  if (build) {
    Check(!build->contexts.empty());
    Check(orv::SavedOwnerKeys(*build).size() == build->contexts.size());
    for (auto& context : build->contexts) CheckContext(*context);
  }
  // The build registers no read flags; a stray one would show here.
  Check(orv::SnapshotReadFlags().empty());
  return 0;
}
