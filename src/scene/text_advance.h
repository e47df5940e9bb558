// Clicks and advance keys on the texts of the current screen.
#pragma once

namespace orv {

// A text that is still revealing shows the rest of its segment at once (its
// revealAll set); a text that waits is left alone. 1 when some text was
// advanced; 0 when none was, the frames do not run or "$SYSTEM_text_waitkey" is 0.
int AdvanceTextNodes();

}  // namespace orv
