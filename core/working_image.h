#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace kallowen {

// The one image the program works on. ImageSize always equals the number of
// bytes the image holds; empty is no buffer and 0.
class WorkingImage {
 public:
  // ImageSize is a signed 32-bit count: nothing of 2 GiB or more fits.
  static constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

  const std::uint8_t* ImageBuffer() const { return buffer_.get(); }
  std::int32_t ImageSize() const { return size_; }
  std::span<const std::uint8_t> Bytes() const {
    return {buffer_.get(), static_cast<std::size_t>(size_)};
  }
  bool IsEmpty() const { return size_ == 0; }

  void Release() {
    buffer_.reset();
    size_ = 0;
  }

  // Takes ownership of `bytes`, of which the first `count` are the image.
  // A count of 0 leaves the image empty.
  void Fill(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t count) {
    if (count <= 0 || !bytes) {
      Release();
      return;
    }
    buffer_ = std::move(bytes);
    size_ = count;
  }

 private:
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int32_t size_ = 0;
};

}  // namespace kallowen
