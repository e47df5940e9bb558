// Feeds arbitrary bytes to the check a load runs on a saved scene's frames
// block: every section reader of the node records, the layer effects' state
// readers among them. A block the check passes must parse record by record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  static const uint32_t kKeys[] = {1234, 0, 7};
  SnapshotCheck check;
  check.slot = 3;
  check.ownerKeys = kKeys;
  std::string why;
  const std::span<const uint8_t> block(data, size);
  if (!ValidateSceneSnapshot(block, check, &why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  // Passed: every record reads again on its own.
  ByteReader in(data, size);
  in.Skip(12);
  const uint32_t count = in.U32();
  auto record = std::make_unique<ParsedNodeRecord>();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t recordSize = in.U32();
    if (!in.Need(recordSize)) std::abort();
    if (!ParseNodeRecord(std::span<const uint8_t>(in.cursor(), recordSize), *record, &why)) std::abort();
    in.Skip(recordSize);
  }
  return 0;
}
