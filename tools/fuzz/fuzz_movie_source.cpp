// Feeds arbitrary bytes to the movie reader through a file stream (the custom
// AVIOContext): an accepted file is decoded for a while, from the start and
// after a seek into its middle, and its frames are converted as a movie
// texture would convert them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "compositor/image.h"
#include "media/movie_player.h"
#include "media/movie_source.h"
#include "platform/diagnostics.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/orv-fuzz-movie-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  av_log_set_level(AV_LOG_QUIET);
  // Damaged movies are the rule here: their failure lines are formatted but not written.
  orv::SetFailureSink([](const std::string&) {});
  return 0;
}

namespace {

void DecodeSome(orv::MovieSource& source, orv::MoviePlayer& player, orv::Image* target, int packets) {
  orv::MovieSourceOutput out;
  for (int i = 0; i < packets; ++i) {
    const orv::MovieRead r = orv::ReadMovieSource(source, out);
    if (r == orv::MovieRead::kEnd || r == orv::MovieRead::kError) return;
    if (r == orv::MovieRead::kVideo && target) orv::ConvertMovieFrame(player, out.frame, *target, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("input.mov", "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::shared_ptr<orv::MovieSource> source = orv::OpenMovieSource("input.mov", true);
  if (!source) return 0;
  const orv::MovieSourceInfo& info = orv::MovieSourceInfoOf(*source);
  if (info.width < 1 || info.height < 1 || info.width > orv::kMovieMaxSide || info.height > orv::kMovieMaxSide)
    std::abort();
  // Small pictures only, so that one input stays quick.
  orv::Image* target = info.width * info.height <= 512 * 512 ? orv::CreateBlankImage(info.width, info.height, 0, 255)
                                                             : nullptr;
  orv::MoviePlayer player;
  DecodeSome(*source, player, target, 64);
  orv::SeekMovieSource(*source, info.durationMs / 2);
  DecodeSome(*source, player, target, 32);
  if (target) orv::ReleaseImage(&target);
  return 0;
}
