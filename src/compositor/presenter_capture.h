// A display backend that keeps the shown picture in memory: it records every
// presented rectangle with a checksum of the whole shown picture, and can write
// the picture as a PNG file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "compositor/presenter.h"

namespace orv {

// FNV-1a over the pixels' bytes.
uint32_t PixelChecksum(const uint32_t* pixels, size_t count);

class CaptureDisplay : public DisplayBackend {
public:
  struct Shot {
    DirtyRect rect;     // x1 and y1 exclusive
    uint32_t checksum;  // of the whole shown picture after this present
  };

  CaptureDisplay();
  void Show(const uint32_t* picture, const DirtyRect& rect) override;

  std::vector<Shot> Shots() const;
  size_t ShotCount() const;
  // The shown 1024x576 picture.
  std::vector<uint32_t> Picture() const;
  // One pixel of it, without copying the whole picture.
  uint32_t PixelAt(int x, int y) const;
  void Reset();
  // Writes the shown picture as an 8-bit RGBA PNG. False on failure.
  bool WritePng(const std::string& path) const;

private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> picture_;
  std::vector<Shot> shots_;
};

}  // namespace orv
