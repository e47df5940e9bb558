// Feeds arbitrary bytes to the script preprocessor as the text of a file slot
// and checks that every recorded position lies inside the text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "script/preprocess.h"
#include "script/read_flags.h"
#include "script/script_context.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckBlocks(orv::ScriptContext& context) {
  for (orv::ScriptBlock* b = &context.firstBlock; b; b = b->next) {
    if (!b->inUse) continue;
    std::string_view text = orv::BlockText(context, *b);
    Check(b->bodyStart <= text.size() && b->restart <= text.size());
    Check(b->bodyEnd + 1 <= text.size());
    Check(b->regions.size() <= orv::kMaxRegions);
    for (const orv::BlockRegion& r : b->regions) Check(r.start <= r.end && r.end <= text.size());
    for (const orv::TextBlock& t : b->textBlocks) Check(t.textStart <= text.size() && t.textEnd + 1 <= text.size());
    Check(b->name.size() <= orv::kMaxBlockNameBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Include lines name files in a folder that does not exist.
  orv::SetScriptBaseFolder("/nonexistent-orv-fuzz/");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto context = std::make_unique<orv::ScriptContext>();
  context->inUse = 1;
  // Slot 0 sees "chapter" headers, slot 1 does not. The slots are filled
  // here as the loader fills them, without its pause between two files.
  for (int slot : {0, 1}) {
    context->slots[slot].used = true;
    context->slots[slot].path = slot == 0 ? "fuzz\\a.txt" : "fuzz\\b.txt";
    context->slots[slot].text = std::string(bytes);
    if (orv::ParseBlockHeaders(*context, slot) && slot == 0) orv::ProcessIncludes(*context, context->slots[0].text);
  }
  CheckBlocks(*context);
  // The shared scanners from a few starting points.
  for (size_t start : {size_t{0}, size / 3, size / 2}) {
    size_t end = orv::FindBlockEnd(bytes, start);
    Check(end == orv::kNoPos || end < size);
    size_t cursor = start;
    if (orv::SkipCommentsAndLineEnds(bytes, cursor)) Check(cursor > start && cursor <= size);
  }
  orv::FreeReadFlags();
  return 0;
}
