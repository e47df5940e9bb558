/*
 * Keeps an in-memory copy of what a screen would show: each present copies its rectangle into the
 * kept picture, then logs that rectangle with a checksum of the whole result. The methods lock one
 * mutex, so one thread can present while another reads. Readers get copies, and the PNG writer
 * encodes from such a copy without holding the lock.
 */
#include "compositor/presenter_capture.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace orv {

// Runs 32-bit FNV-1a over the pixels' bytes in memory order, so the sum depends on the machine's
// byte order. A count of 0 returns the start value 2166136261.
uint32_t PixelChecksum(const uint32_t* pixels, size_t count) {
  uint32_t h = 2166136261u;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels);
  for (size_t i = 0; i < count * 4; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

// Room for the presents of a long run up front, so that a present through the
// capture makes no heap allocation on the frame thread.
constexpr size_t kShotsReserved = 16384;

CaptureDisplay::CaptureDisplay() : picture_(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0) {
  shots_.reserve(kShotsReserved);
}

void CaptureDisplay::Show(const uint32_t* picture, const DirtyRect& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The all -1 rectangle copies no row, but still adds a shot.
  for (int y = rect.y0; y < rect.y1; ++y)
    std::memcpy(&picture_[static_cast<size_t>(y) * kFrameWidth + rect.x0],
                picture + static_cast<size_t>(y) * kFrameWidth + rect.x0, (rect.x1 - rect.x0) * 4);
  shots_.push_back({rect, PixelChecksum(picture_.data(), picture_.size())});
}

std::vector<CaptureDisplay::Shot> CaptureDisplay::Shots() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shots_;
}

size_t CaptureDisplay::ShotCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shots_.size();
}

std::vector<uint32_t> CaptureDisplay::Picture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return picture_;
}

uint32_t CaptureDisplay::PixelAt(int x, int y) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return picture_[static_cast<size_t>(y) * kFrameWidth + x];
}

void CaptureDisplay::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fill(picture_.begin(), picture_.end(), 0u);
  // clear() keeps the vector's capacity, so the room reserved by the constructor survives a reset.
  shots_.clear();
}

bool CaptureDisplay::WritePng(const std::string& path) const {
  std::vector<uint32_t> pixels = Picture();
  std::vector<unsigned char> rgba(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t p = pixels[i];  // B,G,R,A in memory
    rgba[i * 4 + 0] = static_cast<unsigned char>(p >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(p);
    // The stored alpha is dropped to make the PNG opaque: 0x00112233 becomes the bytes 0x11, 0x22,
    // 0x33, 255.
    rgba[i * 4 + 3] = 255;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), kFrameWidth * 4, nullptr) != 0;
}

}  // namespace orv
