// The record section of a movie texture the node owns: its state, position,
// loop flag, volume and the node's frame-pump slot. A restored movie waits
// paused (state 4096) and silent until the scene is back, then plays on from
// there.
#include "media/movie_texture.h"
#include "media/sound_mixer.h"
#include "platform/byte_reader.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

MovieTexture* OwnedMovie(const SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  return movie && movie->ownerNode == &node ? movie : nullptr;
}

}  // namespace

void WriteMovieRecord(const SceneNode& node, ByteWriter& out) {
  MovieTexture* movie = OwnedMovie(node);
  out.U32(movie ? 1 : 0);
  if (!movie) return;
  const uint64_t position = static_cast<uint64_t>(movie->position.load());
  out.I32(movie->state.load());
  out.U32(static_cast<uint32_t>(position));
  out.U32(static_cast<uint32_t>(position >> 32));
  out.I32(movie->loop.load());
  out.I32(movie->volume);
  out.U32(SlotToCode(node.moviePumpSlot));
}

bool ReadMovieRecord(ByteReader& in, MovieRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.state = in.I32();
  const uint64_t low = in.U32();
  const uint64_t high = in.U32();
  r.position = static_cast<int64_t>(high << 32 | low);
  r.loop = in.I32();
  r.volume = in.I32();
  r.pumpSlot = in.U32();
  return in.ok() && r.position >= 0 &&
         (r.state == kMovieStopped || r.state == kMoviePlaying || r.state == kMoviePaused ||
          r.state == kMovieRestorePaused);
}

bool RestoreMovieRecord(SceneNode& node, const MovieRecord& r) {
  if (!r.present) return true;
  MovieTexture* movie = OwnedMovie(node);
  if (!movie || !movie->ops) return false;
  if (r.state == kMovieStopped) {
    movie->ops->stop(*movie);
  } else {
    movie->ops->pause(*movie);
  }
  // Unheard until the scene is back: the after-load pass gives the volume back.
  SetMovieAudioAttenuation(*movie, kSilentAttenuation);
  movie->loop.store(r.loop ? 1 : 0);
  movie->volume = r.volume;
  if (r.state != kMovieStopped) movie->ops->seek(*movie, r.position);
  movie->position.store(r.position);
  if (uint32_t slot = CodeToSlot(r.pumpSlot)) node.moviePumpSlot = slot;
  if (r.state == kMoviePaused) {
    // Paused by a verb when saved: it stays paused until a verb plays it.
    movie->state.store(kMoviePaused);
  } else if (r.state != kMovieStopped) {
    // Paused for the restore: the after-load pass plays it on.
    if (node.moviePumpSlot == kIdleSlot) node.moviePumpSlot = kMovieFramePumpSlot;
    movie->state.store(kMovieRestorePaused);
  }
  return true;
}

}  // namespace orv
