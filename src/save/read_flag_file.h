// The shared read-flag file "common/cqst.kvf" (a KVSF container, no save
// block head): a 32-bit entry count, then per entry a 32-bit length L, the
// file name in a 260-byte zero-padded field and L flag bytes (1 = read).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/read_flags.h"

namespace orv {

// The record for the entries, in order.
std::vector<uint8_t> BuildReadFlagRecord(const std::vector<ReadFlagsEntry>& entries);
// Reads a record whole before anything is kept: the count, every length and
// name checked against the bytes present, names ended inside their field and
// shorter than 260 bytes, flags 0 or 1, and the last entry ending exactly at
// the end. False (out empty, why set) for anything else.
bool ParseReadFlagRecord(std::span<const uint8_t> record, std::vector<ReadFlagsEntry>& out, std::string* why);

// The record of the current read flags wrapped for common/cqst.kvf.
std::vector<uint8_t> ReadFlagFileBytes();
// Writes common/cqst.kvf (replaced as a whole). 1, or 0 on failure; 1
// without writing when saving is disabled.
int SaveReadFlags();
// Replaces the read flags by those of common/cqst.kvf. A missing file gives
// an empty list (0); a damaged one is moved aside (stderr says so) and gives
// an empty list (0). 1 when the file was read; 1 without reading when saving
// is disabled.
int LoadReadFlags();

}  // namespace orv
