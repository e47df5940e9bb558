// The movie decoders' libraries (libavformat, libavcodec, libswscale,
// libswresample, libavutil) are opened when the first movie is opened, not when
// the program starts: with what they need they are over a hundred shared
// libraries, and loading them first would hold back the first picture by tens
// of milliseconds. Movie code calls them through one table:
//
//   if (!MovieLibrariesLoaded()) return nullptr;   // the first call opens them
//   AVFrame* frame = Av().av_frame_alloc();
//
// Av() may be used only where a movie source was opened before (every movie
// object starts with one), or after MovieLibrariesLoaded() returned true.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orv {

// Each function the engine calls, with the library that holds it.
#define ORV_MOVIE_FUNCTIONS(X)                                                                          \
  X(kAvUtil, av_channel_layout_copy)                                                                    \
  X(kAvUtil, av_channel_layout_default)                                                                 \
  X(kAvUtil, av_channel_layout_uninit)                                                                  \
  X(kAvUtil, av_dict_free)                                                                              \
  X(kAvUtil, av_dict_set)                                                                               \
  X(kAvUtil, av_frame_alloc)                                                                            \
  X(kAvUtil, av_frame_free)                                                                             \
  X(kAvUtil, av_frame_move_ref)                                                                         \
  X(kAvUtil, av_frame_unref)                                                                            \
  X(kAvUtil, av_log_set_callback)                                                                       \
  X(kAvUtil, av_free)                                                                                   \
  X(kAvUtil, av_freep)                                                                                  \
  X(kAvUtil, av_malloc)                                                                                 \
  X(kAvUtil, av_pix_fmt_desc_get)                                                                       \
  X(kAvUtil, av_rescale)                                                                                \
  X(kAvUtil, av_rescale_q)                                                                              \
  X(kAvCodec, av_packet_alloc)                                                                          \
  X(kAvCodec, av_packet_free)                                                                           \
  X(kAvCodec, av_packet_unref)                                                                          \
  X(kAvCodec, avcodec_alloc_context3)                                                                   \
  X(kAvCodec, avcodec_find_decoder)                                                                     \
  X(kAvCodec, avcodec_flush_buffers)                                                                    \
  X(kAvCodec, avcodec_free_context)                                                                     \
  X(kAvCodec, avcodec_open2)                                                                            \
  X(kAvCodec, avcodec_parameters_to_context)                                                            \
  X(kAvCodec, avcodec_receive_frame)                                                                    \
  X(kAvCodec, avcodec_send_packet)                                                                      \
  X(kAvFormat, av_find_best_stream)                                                                     \
  X(kAvFormat, av_read_frame)                                                                           \
  X(kAvFormat, av_seek_frame)                                                                           \
  X(kAvFormat, avformat_alloc_context)                                                                  \
  X(kAvFormat, avformat_close_input)                                                                    \
  X(kAvFormat, avformat_find_stream_info)                                                               \
  X(kAvFormat, avformat_open_input)                                                                     \
  X(kAvFormat, avformat_seek_file)                                                                      \
  X(kAvFormat, avio_alloc_context)                                                                      \
  X(kAvFormat, avio_context_free)                                                                       \
  X(kSwResample, swr_alloc_set_opts2)                                                                   \
  X(kSwResample, swr_close)                                                                             \
  X(kSwResample, swr_convert)                                                                           \
  X(kSwResample, swr_free)                                                                              \
  X(kSwResample, swr_get_out_samples)                                                                   \
  X(kSwResample, swr_init)                                                                              \
  X(kSwScale, sws_freeContext)                                                                          \
  X(kSwScale, sws_getCachedContext)                                                                     \
  X(kSwScale, sws_scale)

// The functions, typed by the headers the engine was built with.
struct MovieFunctions {
#define ORV_MOVIE_FUNCTION_POINTER(library, name) decltype(&::name) name = nullptr;
  ORV_MOVIE_FUNCTIONS(ORV_MOVIE_FUNCTION_POINTER)
#undef ORV_MOVIE_FUNCTION_POINTER
};

// Opens the libraries on the first call (thread-safe); false, on this call and
// every later one, when a library or one of the functions is missing (said once
// on stderr).
bool MovieLibrariesLoaded();

// Where the opening runs. Loading them runs their constructors and those of
// their dependencies (the hardware decoders' X and DRM libraries among them)
// and holds the dynamic loader for a long while; done on a script thread it
// overlaps the main thread's work on the X connection. The program routes the
// opening to the main thread, between two window messages: route(open) runs
// open there and returns its result, or false when it could not run it (the
// engine quits), in which case a later call tries again. Without a route, or
// on the main thread, the opening runs on the calling thread.
using MovieLibraryRoute = bool (*)(bool (*open)());
void SetMovieLibraryRoute(MovieLibraryRoute route);

// The table; every pointer is set once MovieLibrariesLoaded() returned true.
const MovieFunctions& Av();

}  // namespace orv
