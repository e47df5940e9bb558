/*
 * Loads the menu bar's images, hands its composed background to the game window, and restarts or
 * frees the bar on request. All state lives in one static MenuBar whose mutex guards the images,
 * the count and the animation values. The enabled flag is atomic, so it can be read without the
 * lock. Loading is all or nothing: one image that fails to load leaves the bar empty and off.
 */
#include "compositor/menu_bar.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "compositor/sprite_geometry.h"
#include "core/file_stream.h"
#include "core/game_window.h"
#include "core/ini_reader.h"
#include "core/settings.h"
#include "platform/clock.h"

namespace orv {

namespace {

constexpr char kFolder[] = "./Data/ctrl/";

// One image of the bar with its place and its rectangle in bytes of a 24-bit
// and of a 32-bit row.
struct MenuBarElement {
  ImageObject* object = nullptr;
  int32_t x = 0, y = 0;
  ClipBox rect24{}, rect32{};
};

// The frames of one control sit in one array. The cursors are bare objects, as they have no fixed
// place on the bar. count covers both, and a full load brings it to 68.
struct MenuBar {
  std::mutex mutex;
  std::atomic<int32_t> enabled{0};
  MenuBarElement background, sliderBar, sliderThumb;
  std::array<MenuBarElement, 15> auto_;  // at01..at15
  std::array<MenuBarElement, 2> normal;  // nr01, nr02
  std::array<MenuBarElement, 12> speed;  // ct01..ct12
  std::array<MenuBarElement, 3> save, load;
  MenuBarElement button1, button2;
  std::array<MenuBarElement, 7> movie;  // mv01..mv07
  std::array<MenuBarElement, 3> wait;   // wt01..wt03
  std::array<ImageObject*, 18> cursors{};  // cs01..cs18
  // The animations: their start, frame and step.
  uint32_t animationStart = 0;
  int32_t autoFrame = 1, waitFrame = 0, waitStep = 1;
  int count = 0;
};

// The bar is built on first use, and the language makes that first construction thread-safe.
MenuBar& Bar() {
  static MenuBar bar;
  return bar;
}

std::string Numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Runs with the bar's mutex held by LoadMenuBar, which is why it changes count directly; taking
// the mutex again here would deadlock. An object without an image stays in the element for FreeAll
// to release.
bool LoadElement(MenuBarElement& e, const std::string& name, int32_t x, int32_t y) {
  e.object = LoadImageObject(std::string(kFolder) + name);
  if (!e.object || !e.object->image) return false;
  ++Bar().count;
  const int32_t w = e.object->image->width, h = e.object->image->height;
  e.x = x;
  e.y = y;
  // Only the horizontal values are scaled to bytes; y and h stay in rows. An image 10 wide at x
  // 178 gives 534 and 30 for 24-bit rows, 712 and 40 for 32-bit ones.
  e.rect24 = ClipBox{x * 3, y, w * 3, h};
  e.rect32 = ClipBox{x * 4, y, w * 4, h};
  if (e.object->geometry) UpdateSpriteTransform(e.object->geometry, nullptr, kMenuBarHeight, x, y);
  return true;
}

void FreeElement(MenuBarElement& e) {
  if (e.object) FreeImageObject(&e.object);
  // Back to the defaults, so a later load starts from an empty element.
  e = MenuBarElement{};
}

template <size_t N>
void ForEach(std::array<MenuBarElement, N>& a, void (*f)(MenuBarElement&)) {
  for (MenuBarElement& e : a) f(e);
}

bool LoadAll(MenuBar& bar) {
  if (!LoadElement(bar.background, "br.png", 0, 0)) return false;
  if (!LoadElement(bar.sliderBar, "slbr.png", 178, 6)) return false;
  // The thumb's place is taken from the slider bar, which must therefore be loaded first: 178 + 43
  // = 221.
  if (!LoadElement(bar.sliderThumb, "sltb.png", bar.sliderBar.x + 43, 2)) return false;
  // The frames of a control share one position, and the two normal images use the same spot as
  // these.
  for (int i = 0; i < 15; ++i)
    if (!LoadElement(bar.auto_[i], Numbered("at%02d.png", i + 1), 72, 6)) return false;
  for (int i = 0; i < 2; ++i)
    if (!LoadElement(bar.normal[i], Numbered("nr%02d.png", i + 1), 72, 6)) return false;
  for (int i = 0; i < 12; ++i)
    if (!LoadElement(bar.speed[i], Numbered("ct%02d.png", i + 1), 157, 6)) return false;
  for (int i = 0; i < 3; ++i) {
    if (!LoadElement(bar.save[i], Numbered("sv%02d.png", i + 1), 338, 6)) return false;
    if (!LoadElement(bar.load[i], Numbered("ld%02d.png", i + 1), 388, 6)) return false;
  }
  if (!LoadElement(bar.button1, "bt01.png", 438, 7)) return false;
  if (!LoadElement(bar.button2, "bt02.png", 178, 7)) return false;
  for (int i = 0; i < 7; ++i)
    if (!LoadElement(bar.movie[i], Numbered("mv%02d.jpg", i + 1), 39, 1)) return false;
  for (int i = 0; i < 3; ++i)
    if (!LoadElement(bar.wait[i], Numbered("wt%02d.jpg", i + 1), 39, 1)) return false;
  for (int i = 0; i < 18; ++i) {
    bar.cursors[i] = LoadImageObject(Numbered("./Data/ctrl/cs%02d.png", i + 1));
    if (!bar.cursors[i]) return false;
    ++bar.count;
  }
  return true;
}

void FreeAll(MenuBar& bar) {
  for (MenuBarElement* e : {&bar.background, &bar.sliderBar, &bar.sliderThumb, &bar.button1, &bar.button2})
    FreeElement(*e);
  ForEach(bar.auto_, FreeElement);
  ForEach(bar.normal, FreeElement);
  ForEach(bar.speed, FreeElement);
  ForEach(bar.save, FreeElement);
  ForEach(bar.load, FreeElement);
  ForEach(bar.movie, FreeElement);
  ForEach(bar.wait, FreeElement);
  for (ImageObject*& c : bar.cursors)
    if (c) FreeImageObject(&c);
  bar.count = 0;
}

// The background drawn with its alpha over black, the rest of the bar black.
std::vector<uint32_t> ComposeBackground(const MenuBarElement& e) {
  std::vector<uint32_t> picture(static_cast<size_t>(kMenuBarWidth) * kMenuBarHeight, 0xFF000000u);
  const Image* image = e.object->image;
  const bool alpha = (image->format & ImageHasAlpha) != 0;
  // Both loops also stop at the edge of the bar, so a larger image is cut off instead of writing
  // past the picture.
  for (int y = 0; y < image->height && e.y + y < kMenuBarHeight; ++y) {
    // The stride counts pixels, not bytes, since it is added to a 32-bit pointer.
    const uint32_t* row = image->rowTable ? image->rowTable[y] : image->pixels + static_cast<size_t>(y) * image->stride;
    for (int x = 0; x < image->width && e.x + x < kMenuBarWidth; ++x) {
      uint32_t p = row[x];
      // Without the alpha flag the top byte is ignored and the pixel counts as opaque.
      const uint32_t a = alpha ? p >> 24 : 255;
      uint32_t out = 0xFF000000u;
      // Over black only the image's share remains: 200 at alpha 128 becomes 25600 / 255 = 100.
      for (int shift = 0; shift < 24; shift += 8) out |= (((p >> shift) & 255) * a / 255) << shift;
      picture[static_cast<size_t>(e.y + y) * kMenuBarWidth + e.x + x] = out;
    }
  }
  return picture;
}

// The settings switch the bar on with exactly T, R, U, E in any case.
bool SwitchedOn() {
  std::string text;
  if (!ReadWholeFile("./system/System.ini", text)) return false;
  std::string value;
  if (!ReadIniString(text, kSectionMenu, "enable", 260, value)) return false;
  // Checked before the loop, which reads exactly four characters; a longer word that begins with
  // TRUE does not count.
  if (value.size() != 4) return false;
  static constexpr char kTrue[] = "TRUE";
  for (size_t i = 0; i < 4; ++i)
    if ((value[i] & ~0x20) != kTrue[i]) return false;
  return true;
}

}  // namespace

int LoadMenuBar() {
  MenuBar& bar = Bar();
  std::lock_guard<std::mutex> lock(bar.mutex);
  // Frees what an earlier load left, so loading again does not leak.
  FreeAll(bar);
  bar.enabled.store(0);
  GameWindow& window = GetGameWindow();
  window.menuBarEnabled.store(0);
  window.menuBarPicture.clear();
  // A bar that is switched off is no failure; 0 is returned only when an image fails to load.
  if (!SwitchedOn()) return 1;
  if (!LoadAll(bar)) {
    FreeAll(bar);
    return 0;
  }
  bar.animationStart = NowMs();
  bar.autoFrame = 1;
  bar.waitFrame = 0;
  bar.waitStep = 1;
  window.menuBarPicture = ComposeBackground(bar.background);
  // The flags go up last, once the images and the window's picture are in place.
  bar.enabled.store(1);
  window.menuBarEnabled.store(1);
  return 1;
}

int ReleaseMenuBar() {
  MenuBar& bar = Bar();
  std::lock_guard<std::mutex> lock(bar.mutex);
  // The exchange lets only the first of several calls free the images; a failed load has already
  // freed its own.
  if (bar.enabled.exchange(0) != 0) FreeAll(bar);
  GetGameWindow().menuBarEnabled.store(0);
  return 1;
}

int ResetMenuBar() {
  MenuBar& bar = Bar();
  if (bar.enabled.load() == 0) return 1;
  std::lock_guard<std::mutex> lock(bar.mutex);
  bar.animationStart = NowMs();
  bar.autoFrame = 1;
  bar.waitFrame = 0;
  bar.waitStep = 1;
  for (MenuBarElement& e : bar.wait)
    if (e.object && e.object->geometry) UpdateSpriteTransform(e.object->geometry, nullptr, kMenuBarHeight, e.x, e.y);
  return 1;
}

int MenuBarImageCount() {
  std::lock_guard<std::mutex> lock(Bar().mutex);
  return Bar().count;
}

bool MenuBarEnabled() { return Bar().enabled.load() != 0; }

}  // namespace orv
