// demogen: draws the demo game's pictures.
//
//   demogen <folder>
//
// Writes, below <folder>:
//   bg/day.png, bg/night.png             backgrounds (packed into bg.kva)
//   chara/star.png, ball.png, box.png    sprites with alpha (packed into chara.kva)
//   loose/Data/Title.jpg                 the title background (a JPEG)
//   loose/Data/Rule/Wipe.png             the rule image of the transition
//   loose/Data/Mask/Circle.png           the mask image
//   loose/Data/Button/More.png, MoreOver.png, Done.png, DoneOver.png
//                                        the two choice buttons, usual and
//                                        pointed at
//   loose/Data/Text/Window.png           the text-window plate of the dialogue
//   loose/Data/Text/Wait00.png .. Wait03.png
//                                        the frames of the line-wait icon
// Everything is drawn from fixed formulas, so the files are the same on every
// run and the tests can expect their colours.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int width, int height, Rgba fill) : w(width), h(height), px(size_t(width) * height * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, fill);
  }
  void Set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  // Fills a disc with an edge softened over `soft` pixels (alpha or blend).
  void Disc(double cx, double cy, double radius, Rgba c, double soft, bool intoAlpha) {
    for (int y = int(cy - radius - soft); y <= int(cy + radius + soft); ++y)
      for (int x = int(cx - radius - soft); x <= int(cx + radius + soft); ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        double cover = soft > 0 ? std::clamp((radius + soft / 2 - d) / soft, 0.0, 1.0) : (d <= radius ? 1.0 : 0.0);
        if (cover <= 0) continue;
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        if (intoAlpha) {
          p[0] = c.r, p[1] = c.g, p[2] = c.b;
          p[3] = uint8_t(std::lround(c.a * cover));
        } else {
          for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(p[k] + ((&c.r)[k] - p[k]) * cover));
        }
      }
  }
};

bool WritePng(const std::string& path, const Canvas& c) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, c.w, c.h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < c.h; ++y) png_write_row(png, const_cast<png_bytep>(&c.px[size_t(y) * c.w * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool WriteJpeg(const std::string& path, const Canvas& c) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(c.w);
  cinfo.image_height = JDIMENSION(c.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(c.w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = &c.px[size_t(cinfo.next_scanline) * c.w * 4];
    for (int x = 0; x < c.w; ++x) row[x * 3] = src[x * 4], row[x * 3 + 1] = src[x * 4 + 1], row[x * 3 + 2] = src[x * 4 + 2];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

constexpr int kW = 1024, kH = 576;

// Dark blue to plum from top to bottom, with a pale plate across the middle.
Canvas Title() {
  Canvas c(kW, kH, {0, 0, 0, 255});
  for (int y = 0; y < kH; ++y) {
    double t = double(y) / (kH - 1);
    Rgba row{uint8_t(30 + 90 * t), uint8_t(30 + 10 * t), uint8_t(90 + 20 * t), 255};
    for (int x = 0; x < kW; ++x) c.Set(x, y, row);
  }
  for (int y = 240; y < 336; ++y)
    for (int x = 160; x < 864; ++x) c.Set(x, y, {230, 220, 180, 255});
  for (int i = 0; i < 5; ++i) c.Disc(200 + i * 156, 450, 18, {200, 190, 240, 255}, 3, false);
  return c;
}

// Sky over a rolling green hill, with the sun.
Canvas Day() {
  Canvas c(kW, kH, {110, 180, 240, 255});
  for (int x = 0; x < kW; ++x) {
    int top = 400 + int(std::lround(30 * std::sin(x / 100.0)));
    for (int y = top; y < kH; ++y) c.Set(x, y, {70, 150, 70, 255});
  }
  c.Disc(850, 110, 60, {250, 230, 120, 255}, 2, false);
  return c;
}

// Night sky with stars from a fixed sequence and the moon.
Canvas Night() {
  Canvas c(kW, kH, {20, 24, 60, 255});
  uint32_t seed = 12345;
  for (int i = 0; i < 160; ++i) {
    seed = seed * 1103515245u + 12345u;
    int x = int((seed >> 8) % kW);
    seed = seed * 1103515245u + 12345u;
    int y = int((seed >> 8) % 380);
    if (x > 120 && x < 300 && y > 50 && y < 200) continue;  // keep the moon clear
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) c.Set(x + dx, y + dy, {240, 240, 255, 255});
  }
  c.Disc(200, 120, 50, {230, 230, 210, 255}, 2, false);
  for (int y = 480; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.Set(x, y, {10, 40, 20, 255});
  return c;
}

// Grey levels rising from the left edge to the right, tilted a little down:
// the transition uncovers the new picture from left to right.
Canvas Wipe() {
  Canvas c(kW, kH, {0, 0, 0, 255});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t v = uint8_t(std::lround(255.0 * (0.8 * x / (kW - 1) + 0.2 * y / (kH - 1))));
      c.Set(x, y, {v, v, v, 255});
    }
  return c;
}

// White disc on black: the mask shows its children only inside the disc.
Canvas CircleMask() {
  Canvas c(kW, kH, {0, 0, 0, 255});
  c.Disc(512, 288, 200, {255, 255, 255, 255}, 8, false);
  return c;
}

Canvas Star() {
  Canvas c(160, 160, {250, 210, 40, 0});
  const double pi = 3.14159265358979323846;
  double vx[10], vy[10];
  for (int i = 0; i < 10; ++i) {
    double r = i % 2 == 0 ? 76 : 32;
    double a = -pi / 2 + i * pi / 5;
    vx[i] = 80 + r * std::cos(a);
    vy[i] = 80 + r * std::sin(a);
  }
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      // Even-odd point-in-polygon on the pixel centre.
      bool inside = false;
      double px = x + 0.5, py = y + 0.5;
      for (int i = 0, j = 9; i < 10; j = i++)
        if ((vy[i] > py) != (vy[j] > py) && px < (vx[j] - vx[i]) * (py - vy[i]) / (vy[j] - vy[i]) + vx[i])
          inside = !inside;
      if (inside) c.Set(x, y, {250, 210, 40, 255});
    }
  return c;
}

Canvas Ball() {
  Canvas c(128, 128, {220, 50, 50, 0});
  c.Disc(64, 64, 60, {220, 50, 50, 255}, 3, true);
  c.Disc(44, 44, 14, {255, 200, 200, 255}, 6, false);
  return c;
}

Canvas Box() {
  Canvas c(96, 96, {20, 100, 50, 255});
  for (int y = 6; y < 90; ++y)
    for (int x = 6; x < 90; ++x) c.Set(x, y, {40, 180, 90, 255});
  return c;
}

// A choice button: a plate with rounded, fully transparent corners (they
// are no part of the button when it is hit-tested), a pale border and a
// white sign in the middle: a plus ("more") or a square ("done").
constexpr int kButtonW = 240, kButtonH = 72;

Canvas Button(Rgba plate, bool plus) {
  Canvas c(kButtonW, kButtonH, {plate.r, plate.g, plate.b, 0});
  const int r = 16;
  for (int y = 0; y < kButtonH; ++y)
    for (int x = 0; x < kButtonW; ++x) {
      int cx = std::clamp(x, r, kButtonW - 1 - r), cy = std::clamp(y, r, kButtonH - 1 - r);
      if (std::hypot(x - cx, y - cy) > r) continue;
      bool border = x < 4 || y < 4 || x >= kButtonW - 4 || y >= kButtonH - 4 || std::hypot(x - cx, y - cy) > r - 4;
      c.Set(x, y, border ? Rgba{235, 235, 245, 255} : plate);
    }
  const Rgba white{255, 255, 255, 255};
  const int mx = kButtonW / 2, my = kButtonH / 2;
  for (int y = my - 20; y < my + 20; ++y)
    for (int x = mx - 20; x < mx + 20; ++x) {
      double dx = std::abs(x - mx + 0.5), dy = std::abs(y - my + 0.5);
      bool sign = plus ? (dx < 5 || dy < 5) : (dx < 14 && dy < 14);
      if (sign) c.Set(x, y, white);
    }
  return c;
}

// The dialogue's text window: a dark plate, slightly see-through, with a pale
// frame line two pixels wide.
constexpr int kWindowW = 960, kWindowH = 160;

Canvas TextWindow() {
  Canvas c(kWindowW, kWindowH, {16, 24, 56, 224});
  for (int y = 0; y < kWindowH; ++y)
    for (int x = 0; x < kWindowW; ++x)
      if (x < 2 || y < 2 || x >= kWindowW - 2 || y >= kWindowH - 2) c.Set(x, y, {200, 210, 240, 255});
  return c;
}

// A frame of the line-wait icon: an orange triangle pointing down that sinks
// by a pixel per frame in a 16x16 cell.
Canvas WaitIcon(int frame) {
  Canvas c(16, 16, {255, 160, 0, 0});
  for (int row = 0; row < 8; ++row)
    for (int x = row; x < 14 - row; ++x) c.Set(x + 1, 4 + frame + row, {255, 160, 0, 255});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demogen <folder>\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::error_code ec;
  for (const char* dir : {"bg", "chara", "loose/Data/Rule", "loose/Data/Mask", "loose/Data/Button", "loose/Data/Text"})
    std::filesystem::create_directories(out / dir, ec);
  bool ok = WritePng((out / "bg/day.png").string(), Day()) && WritePng((out / "bg/night.png").string(), Night()) &&
            WritePng((out / "chara/star.png").string(), Star()) &&
            WritePng((out / "chara/ball.png").string(), Ball()) &&
            WritePng((out / "chara/box.png").string(), Box()) &&
            WriteJpeg((out / "loose/Data/Title.jpg").string(), Title()) &&
            WritePng((out / "loose/Data/Rule/Wipe.png").string(), Wipe()) &&
            WritePng((out / "loose/Data/Mask/Circle.png").string(), CircleMask()) &&
            WritePng((out / "loose/Data/Button/More.png").string(), Button({50, 70, 150, 255}, true)) &&
            WritePng((out / "loose/Data/Button/MoreOver.png").string(), Button({240, 170, 40, 255}, true)) &&
            WritePng((out / "loose/Data/Button/Done.png").string(), Button({140, 40, 50, 255}, false)) &&
            WritePng((out / "loose/Data/Button/DoneOver.png").string(), Button({240, 100, 90, 255}, false)) &&
            WritePng((out / "loose/Data/Text/Window.png").string(), TextWindow());
  for (int frame = 0; ok && frame < 4; ++frame) {
    const std::string name = "loose/Data/Text/Wait0" + std::to_string(frame) + ".png";
    ok = WritePng((out / name).string(), WaitIcon(frame));
  }
  if (!ok) {
    std::fprintf(stderr, "demogen: cannot write the pictures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
