// Movie nodes: a node that carries a movie texture (CreateMovie, and a mask
// node whose mask is a movie). Its frame-pump slot pulls the movie's frames
// into the node image each frame; the verbs, the scene-media pause and resume,
// the loop and stream setters and the time queries reach the movie through
// the functions here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct MovieTexture;

// The creation core of CreateMovie: the node shows the movie's image, pumps
// its frames and answers the media verbs. 1 on success; on failure the movie
// is released (a missing movie fails).
int CreateMovieNode(int32_t ownerKey, std::string_view scope, std::string_view path, std::string_view commandText,
                    int32_t priority, std::string_view posX, std::string_view posY,
                    std::shared_ptr<MovieTexture> movie);

// The frame-pump slot (MovieFramePumpSlot): pulls a frame; a stopped movie
// makes the slot idle. 1 when a new frame arrived (the node, and a mask
// node's canvas, are marked for redraw), else 0.
int MovieFramePumpSlot(SceneNode& node);
// Installs the slot routine under its code.
void RegisterMovieSlots();

// The movie verbs "Play", "Pause", "Resume" and "Stop": 1 or 0 as a handler;
// -1 when the verb is none of them or the node has no movie.
int MovieMediaVerb(SceneNode& node, NodeRequest& request);

// A system screen takes over: a playing movie pauses with state 4096.
void PauseNodeMovie(SceneNode& node);
// The scene runs again: a movie in state 4096 plays on (unless keepMovies).
void ResumeNodeMovie(SceneNode& node, int keepMovies);

// SetLoop on a movie node: the loop flag is 1 for "TRUE" (any case, exactly
// four letters), else 0. False when the node has no movie.
bool SetNodeMovieLoop(SceneNode& node, std::string_view loopText);
// SetStream on a movie node: a position before the duration is sought. False
// when the node has no movie.
bool SeekNodeMovie(SceneNode& node, int64_t ms);

// RemainTime and DurationTime of a movie node (ms), or -1 without a movie.
int32_t MovieRemainMs(SceneNode& node);
int32_t MovieDurationMs(SceneNode& node);

}  // namespace orv
