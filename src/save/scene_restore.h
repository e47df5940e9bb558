// Rebuilding the saved scene during a load (engine state 514): every record's
// command text is replayed and the node it made gets the saved state back;
// after the loading image is gone, a second pass finishes what needs every
// node: placement, composition, sound effects, sounds and movies that were
// running, voices, image sharing and focus links.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orv {

// Restores every record of a frames block that ValidateSceneSnapshot passed,
// in order; the first record that fails ends it. False with why.
bool CheckSceneSnapshot(std::span<const uint8_t> block, std::string* why);

// One record: the saved text settings, the replay of its command text in the
// context whose saved owner id is the record's owner key, then every section
// on the node that this replay made at the saved path. A replay that made no
// node there finishes the record without its state (true). False when the
// replay fails or a saved section cannot be put back.
bool RestoreNode(std::span<const uint8_t> record, std::string* why);

// The pass after the loading image: see above. Forgets what the restore kept.
void RestoreSceneAfterLoad();

// Forgets the identities kept by the last restore (a load that failed).
void ClearSceneRestore();

}  // namespace orv
