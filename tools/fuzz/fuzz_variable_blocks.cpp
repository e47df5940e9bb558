// Reads arbitrary bytes as KVSG and KVSL blocks; whatever was restored must
// serialize and restore again unchanged (a text may only get shorter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::ClearGlobalVariables();
  orv::ClearLocalVariables();
  orv::RestoreGlobalVariables(data, size);
  orv::RestoreLocalVariables(data, size);
  for (int half = 0; half < 2; ++half) {
    bool global = half == 0;
    std::vector<uint8_t> block = global ? orv::SerializeGlobalVariables() : orv::SerializeLocalVariables();
    std::vector<orv::ScriptVariable> before =
        orv::SnapshotVariables(global ? orv::VariableHalf::kGlobal : orv::VariableHalf::kLocal);
    int ok = global ? orv::RestoreGlobalVariables(block.data(), block.size())
                    : orv::RestoreLocalVariables(block.data(), block.size());
    if (!ok) std::abort();
    std::vector<orv::ScriptVariable> after =
        orv::SnapshotVariables(global ? orv::VariableHalf::kGlobal : orv::VariableHalf::kLocal);
    if (after.size() != before.size()) std::abort();
    for (size_t i = 0; i < before.size(); ++i)
      // A text may be cut so that its record fits the writer's slot layout.
      if (after[i].name != before[i].name || !before[i].text.starts_with(after[i].text) ||
          after[i].key != before[i].key || after[i].type != before[i].type)
        std::abort();
  }
  return 0;
}
