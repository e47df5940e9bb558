// Putting a complete new folder in the place of an old one in one step, so
// that a reader (or the next start after a kill) finds either the whole old
// folder or the whole new one. Paths are UTF-8 disk paths.
#pragma once

#include <string>

namespace orv {

// Moves fresh (complete, synced) to target. An existing target is exchanged
// with it in one step (renameat2, RENAME_EXCHANGE); where the file system
// cannot exchange, target is first renamed to aside and fresh renamed in (and
// put back on failure). The parent folder is synced, then the old folder is
// removed. True when fresh is in place; on failure why says which step
// failed and target is as it was.
bool SwapInFolder(const std::string& parent, const std::string& fresh, const std::string& target,
                  const std::string& aside, std::string& why);

// After a kill in the middle of SwapInFolder: an aside folder is put back
// when target is missing and removed otherwise.
void RecoverAsideFolder(const std::string& parent, const std::string& target, const std::string& aside);

// "<what> failed: <system error text>", from errno.
std::string DiskFailure(const std::string& what);

}  // namespace orv
