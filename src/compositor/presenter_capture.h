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

// FNV-1a (64-bit) over the pixels taken two at a time, folded to 32 bits:
// whole words keep it cheap for a capture that sums every present.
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
  // Calls read(pixels) with the picture's first pixel, under the capture's
  // mutex: a reader that looks at the whole picture without copying it.
  template <class Read>
  void ReadPicture(Read&& read) const {
    std::lock_guard<std::mutex> lock(mutex_);
    read(static_cast<const uint32_t*>(picture_.data()));
  }
  // The number of its pixels whose masked bits differ from another picture of
  // the same size, without copying it.
  size_t CountDifferences(const std::vector<uint32_t>& other, uint32_t mask) const;
  void Reset();
  // Writes the shown picture as an 8-bit RGBA PNG. False on failure.
  bool WritePng(const std::string& path) const;

private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> picture_;
  std::vector<Shot> shots_;
};

}  // namespace orv
