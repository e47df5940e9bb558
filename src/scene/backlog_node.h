// The backlog's place in the scene: the backlog node (CreateBacklog) whose
// draw slot shows the page and whose text slot keeps the page and its voice
// icons up to date, the scrollbar binding, and the voice replays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

struct SceneNode;
struct SliderRecord;

// The creation core of CreateBacklog: refused (no node) while the backlog is
// shown. 1 or 0.
int CreateBacklogNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                      int32_t priority);

// The node's slots: the draw slot draws the page (0); the text slot updates
// the voice icons from the pointer and marks the whole screen dirty while the
// backlog has changed (1).
int BacklogDrawSlot(SceneNode& node);
int BacklogTextSlot(SceneNode& node);
// Registers both slot routines under their codes.
void RegisterBacklogSlots();

// A scrollbar bound to the backlog node: its six steps scroll the rows (line
// up and down, page up and down, to the oldest and the newest row) and its
// mouse operation tracks the pointer; the thumb shows the page's place, track
// position 0 at the newest row.
void BindBacklogView(SliderRecord& slider);
int TrackBacklogScroll(SliderRecord& slider, int32_t x, int32_t y, int held);

// Replays of a voice icon: a VOICE channel for the path, letting the last
// replay go first; and letting it go.
void ReplayBacklogVoice(std::string_view path);
void ReleaseBacklogVoice();
// The kind and path of the last replay ("VOICE voice/v01.wav") while its
// channel plays, else "". The caller holds the scene lock.
std::string PlayingBacklogReplay();

}  // namespace orv
