/*
 * Ties a movie texture to a scene node. Creation makes the movie's image the node's sprite and
 * sets the pump slot, which then fetches frames and marks the node for redraw. The pump makes
 * itself idle when the movie has stopped, and a "Play" verb sets it again. Playback control and
 * the position go through the movie's ops table.
 */
#include "scene/movie_node.h"

#include <algorithm>
#include <climits>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "media/movie_texture.h"
#include "scene/creation_cores.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// Seeking counts in units of 100 ns: 2 ms become 20000.
constexpr int64_t kHundredNsPerMs = 10000;

int32_t ClampMs(int64_t ms) { return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)); }

}  // namespace

int CreateMovieNode(int32_t ownerKey, std::string_view scope, std::string_view path, std::string_view commandText,
                    int32_t priority, std::string_view posX, std::string_view posY,
                    std::shared_ptr<MovieTexture> movie) {
  // Checked before the node is created, so an unusable movie changes nothing in the tree.
  if (!movie || !movie->image || !movie->image->image || !movie->image->geometry) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;  // dropping the handle releases the movie
  ImageObject& object = *movie->image;
  // The sprite first, so that the position keywords see the movie's size.
  node->sprite = movie->image;
  node->movie = movie;
  if (!creation.Place(posX, posY)) return 0;  // the node goes, and the movie with its last handle
  PlaceNodeSprite(*node, object, priority);
  // The back pointers are set only after Place succeeded; on a failure before this, image and
  // movie would otherwise point to a node that is gone.
  object.owner = node;
  object.image->owner = node;
  // The movie record saves and restores a movie only for the node named here.
  movie->ownerNode = node;
  node->textSlot = kIdleSlot;
  node->effectUpdateSlot = nullptr;
  node->moviePumpSlot = kMovieFramePumpSlot;
  node->enterHook = kChooseDrawSlot;
  node->verbHandler = HandleMediaVerb;
  ChooseDrawSlot(*node);
  if (!IsFrameThreadRunning()) MarkWholeScreenDirty();
  return creation.Succeed();
}

int MovieFramePumpSlot(SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  if (!movie) {
    node.moviePumpSlot = kIdleSlot;
    return 0;
  }
  const int fresh = FetchMovieFrame(*movie);
  // Tested after the fetch, so a last frame that arrives together with the stop is still shown.
  if (movie->state.load() == kMovieStopped) node.moviePumpSlot = kIdleSlot;
  if (!fresh) return 0;
  if (node.childCanvas.OwnedBy(&node)) MarkCanvasChanged(*node.childCanvas.get());
  MarkNodeDirty(node);
  return 1;
}

void RegisterMovieSlots() { RegisterSlotRoutine(kMovieFramePumpSlot, MovieFramePumpSlot); }

int MovieMediaVerb(SceneNode& node, NodeRequest& request) {
  MovieTexture* movie = node.movie.get();
  // -1 means "not handled", which differs from 0, a verb that was handled and failed.
  if (!movie || !movie->ops) return -1;
  const std::string_view v = request.verb;
  if (VerbIs(v, "Play")) {
    if (!movie->ops->start(*movie)) return 0;
    // The pump may have gone idle when the movie stopped, so starting must set it again. Pausing
    // leaves the slot alone, so "Resume" has nothing to set.
    node.moviePumpSlot = kMovieFramePumpSlot;
    return 1;
  }
  if (VerbIs(v, "Pause")) return movie->ops->pause(*movie);
  if (VerbIs(v, "Resume")) return movie->ops->resume(*movie);
  if (VerbIs(v, "Stop")) return movie->ops->stop(*movie);
  return -1;
}

void PauseNodeMovie(SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  if (!movie || movie->state.load() != kMoviePlaying) return;
  // Replaces the state only if the pause worked. The separate state lets ResumeNodeMovie wake just
  // these movies and leave those paused by a verb.
  if (movie->ops->pause(*movie)) movie->state.store(kMovieRestorePaused);
}

void ResumeNodeMovie(SceneNode& node, int keepMovies) {
  MovieTexture* movie = node.movie.get();
  if (!keepMovies && movie && movie->state.load() == kMovieRestorePaused) movie->ops->resume(*movie);
}

bool SetNodeMovieLoop(SceneNode& node, std::string_view loopText) {
  MovieTexture* movie = node.movie.get();
  if (!movie) return false;
  movie->loop.store(IsTrueWord(loopText) ? 1 : 0);
  return true;
}

bool SeekNodeMovie(SceneNode& node, int64_t ms) {
  MovieTexture* movie = node.movie.get();
  if (!movie) return false;
  // A position at or past the end is ignored but still returns true: with a duration of 5000, 4999
  // is sought and 5000 is not.
  if (ms < movie->durationMs) movie->ops->seek(*movie, ms * kHundredNsPerMs);
  return true;
}

int32_t MovieRemainMs(SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  // The clamp keeps -1 free for "no movie": a position of 5001 in a movie of 5000 ms gives 0.
  return movie ? ClampMs(movie->durationMs - movie->ops->position(*movie)) : -1;
}

int32_t MovieDurationMs(SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  return movie ? ClampMs(movie->durationMs) : -1;
}

}  // namespace orv
