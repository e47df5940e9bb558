// The one bounded reader for binary formats. Every length, count and offset a
// file gives is checked against the bytes present before anything is copied;
// a read past the end leaves the reader failed and returns zeros, so a corrupt
// file is refused cleanly instead of crashing or allocating without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  const uint8_t* data() const { return data_; }
  const uint8_t* cursor() const { return data_ + pos_; }

  // True (and nothing consumed) when n more bytes are present; otherwise fails the reader.
  bool Need(size_t n) {
    if (!ok_ || n > size_ - pos_) ok_ = false;
    return ok_;
  }
  // Fails the reader when a count times a record size is larger than what is left
  // or than cap records: call before reserving or allocating for the records.
  bool NeedRecords(uint64_t count, size_t recordSize, uint64_t cap) {
    if (!ok_ || count > cap || (recordSize && count > (size_ - pos_) / recordSize)) ok_ = false;
    return ok_;
  }
  void Fail() { ok_ = false; }

  bool Seek(size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (!Need(n)) return false;
    pos_ += n;
    return true;
  }

  uint8_t U8() { return Need(1) ? data_[pos_++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return ok_ ? (hi << 32 | lo) : 0;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  bool Bytes(void* out, size_t n) {
    if (!Need(n)) {
      if (n) std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A view of the next n bytes (empty and failed when they are not present).
  std::string_view View(size_t n) {
    if (!Need(n)) return {};
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }
  // A fixed-size text field: the bytes up to the first NUL inside the field.
  std::string FixedString(size_t fieldSize) {
    std::string_view field = View(fieldSize);
    size_t nul = field.find('\0');
    return std::string(field.substr(0, nul));
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Little-endian writer for the same formats.
class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) U8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
  }
  void Bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
  // A fixed-size text field, cut by the caller on a character boundary, NUL padded.
  void FixedString(std::string_view s, size_t fieldSize) {
    size_t n = s.size() < fieldSize ? s.size() : fieldSize;
    Bytes(s.data(), n);
    bytes_.insert(bytes_.end(), fieldSize - n, 0);
  }
  // Overwrites a 32-bit value at an earlier offset (sizes known only at the end).
  void PatchU32(size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes_[offset + k] = static_cast<uint8_t>(v >> (8 * k));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace orv
