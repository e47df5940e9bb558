// Blend kernel speed at screen size (1024 x 576) and sprite size (256 x 256),
// per kernel family and arithmetic level, next to pixman on the same buffers.
// Each of our rows reports Mpix/s and vs_pixman: its rate over pixman's rate
// for the matching operation (OVER, or MULTIPLY for multiply and overlay),
// measured earlier in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"

namespace orv {
namespace {

enum Shape { kUnscaled, kScaled, kRotated };
enum Family { kOpaque, kAlpha, kOpacity, kMask, kSmooth, kMul, kOverlay, kAdd };

struct Buffers {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kScreenWidth * kScreenRows);
  Image* screenImage = nullptr;  // 1024 x 576 with alpha
  Image* spriteImage = nullptr;  // 256 x 256 with alpha
  std::vector<uint8_t> rule = std::vector<uint8_t>(kScreenWidth * kScreenRows);
  uint8_t alphaMap[256];
  Buffers() {
    std::mt19937 rng(7);
    for (auto& p : frame) p = rng() | 0xFF000000;
    screenImage = Fill(CreateBlankImage(kScreenWidth, kScreenRows, 0, 0), rng);
    spriteImage = Fill(CreateBlankImage(256, 256, 0, 0), rng);
    for (auto& r : rule) r = static_cast<uint8_t>(rng());
    for (int i = 0; i < 256; ++i) alphaMap[i] = static_cast<uint8_t>(i);
  }
  // Typical picture: mostly solid with clear areas and soft edges.
  static Image* Fill(Image* image, std::mt19937& rng) {
    image->format = ImageFormatPngAlpha;
    for (int y = 0; y < image->rows; ++y)
      for (int x = 0; x < image->stride; ++x) {
        const int band = (x / 32 + y / 32) % 8;
        const uint32_t alpha = band < 5 ? 255 : band == 5 ? 0 : rng() & 0xFF;
        image->pixels[y * image->stride + x] = (rng() & 0xFFFFFF) | alpha << 24;
      }
    return image;
  }
};

Buffers& Shared() {
  static Buffers buffers;
  return buffers;
}

std::map<std::string, double>& PixmanRates() {
  static std::map<std::string, double> rates;
  return rates;
}

std::string Key(const char* op, bool sprite, Shape shape) {
  return std::string(op) + (sprite ? "/sprite/" : "/screen/") + std::to_string(shape);
}

template <class Body>
double Measure(benchmark::State& state, int64_t pixels, Body body) {
  const auto begin = std::chrono::steady_clock::now();
  int64_t iterations = 0;
  for (auto _ : state) {
    body();
    ++iterations;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double rate = seconds > 0 ? static_cast<double>(pixels) * iterations / seconds / 1e6 : 0;
  state.counters["Mpix/s"] = rate;
  return rate;
}

// pixman on the same source and frame: OVER or MULTIPLY, nearest sampling.
void PixmanBench(benchmark::State& state, pixman_op_t op, const char* name, bool sprite, Shape shape) {
  Buffers& b = Shared();
  Image* image = sprite ? b.spriteImage : b.screenImage;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, image->width, image->height, image->pixels,
                                                 image->stride * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenWidth, kScreenRows, b.frame.data(), kScreenWidth * 4);
  int w = image->width, h = image->height;
  if (shape != kUnscaled) {
    pixman_transform_t t;
    if (shape == kScaled) {
      pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
      w = std::min(kScreenWidth, static_cast<int>(w * 1.5));
      h = std::min(kScreenRows, static_cast<int>(h * 1.5));
    } else {
      pixman_transform_init_rotate(&t, pixman_double_to_fixed(0.8660254), pixman_double_to_fixed(0.5));
    }
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  }
  const double rate = Measure(state, int64_t{w} * h, [&] {
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  });
  PixmanRates()[Key(name, sprite, shape)] = rate;
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void OurBench(benchmark::State& state, Family family, bool sprite, Shape shape, BlendLevel level) {
  if (!SetBlendLevel(level)) {
    state.SkipWithError("level not supported here");
    return;
  }
  Buffers& b = Shared();
  Image* image = sprite ? b.spriteImage : b.screenImage;
  const uint16_t savedFormat = image->format;
  if (family == kOpaque) image->format = ImageFormatPng;
  ImageObject* object = CreateImageObjectFromImage(image);
  const ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  object->clip = &clip;
  object->destination = b.frame.data();
  SpriteGeometry* g = object->geometry;
  if (shape == kScaled) g->scaleX = g->scaleY = 1500;
  if (shape == kRotated) g->rotZ = 30;
  const int x = sprite ? 300 : 0, y = sprite ? 100 : 0;
  UpdateSpriteTransform(g, nullptr, kScreenRows, x, y);
  int64_t pixels = 0;
  for (int row = 0; row < kScreenRows; ++row)
    if (g->edges[row].xMin < g->edges[row].xMax)
      pixels += std::min<int>(g->edges[row].xMax, kScreenWidth) - std::max<int>(g->edges[row].xMin, 0);
  const BlendStrip strip{0, 0, kScreenWidth, kScreenRows - 1};
  const TransitionMask mask{kScreenWidth, b.rule.data(), b.alphaMap};
  const char* reference = "over";
  switch (family) {
    case kOpacity: object->opacity = 128; break;
    case kSmooth: object->blendMode = BlendSmooth; SelectBlendKernels(object, BlendNormal); break;
    case kMul: SelectBlendKernels(object, BlendMul), reference = "multiply"; break;
    case kOverlay: SelectBlendKernels(object, BlendOverlay), reference = "multiply"; break;
    case kAdd: SelectBlendKernels(object, BlendAdd); break;
    default: break;
  }
  const double rate = Measure(state, pixels, [&] {
    if (family == kMask)
      object->kernelMask(object, nullptr, &mask, &strip);
    else if (object->opacity == 255)
      object->kernelOpaque(object, nullptr, &strip);
    else
      object->kernelOpacity(object, nullptr, &strip);
    benchmark::ClobberMemory();
  });
  const auto found = PixmanRates().find(Key(reference, sprite, shape));
  if (found != PixmanRates().end() && found->second > 0) state.counters["vs_pixman"] = rate / found->second;
  FreeImageObject(&object);
  image->format = savedFormat;
  SetBlendLevel(BestBlendLevel());
}

const char* kFamilyNames[] = {"opaque", "alpha", "opacity", "mask", "smooth", "mul", "overlay", "add"};
const char* kShapeNames[] = {"unscaled", "scaled", "rotated"};
const char* kLevelNames[] = {"scalar", "sse2", "avx2"};

int Register() {
  for (bool sprite : {false, true})
    for (Shape shape : {kUnscaled, kScaled, kRotated}) {
      const std::string where = std::string(sprite ? "sprite/" : "screen/") + kShapeNames[shape];
      benchmark::RegisterBenchmark(("pixman_over/" + where).c_str(), PixmanBench, PIXMAN_OP_OVER, "over", sprite, shape);
      benchmark::RegisterBenchmark(("pixman_multiply/" + where).c_str(), PixmanBench, PIXMAN_OP_MULTIPLY, "multiply",
                                   sprite, shape);
    }
  for (bool sprite : {false, true})
    for (Shape shape : {kUnscaled, kScaled, kRotated})
      for (Family family : {kOpaque, kAlpha, kOpacity, kMask, kSmooth, kMul, kOverlay, kAdd})
        for (BlendLevel level : {BlendLevel::Scalar, BlendLevel::Sse2, BlendLevel::Avx2}) {
          if (family == kSmooth && shape == kUnscaled) continue;  // same path as alpha
          const std::string name = std::string("orv_") + kFamilyNames[family] + "/" + (sprite ? "sprite/" : "screen/") +
                                   kShapeNames[shape] + "/" + kLevelNames[static_cast<int>(level)];
          benchmark::RegisterBenchmark(name.c_str(), OurBench, family, sprite, shape, level);
        }
  return 0;
}

const int kRegistered = Register();

}  // namespace
}  // namespace orv
