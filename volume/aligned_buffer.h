#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/outcome.h"

namespace kallowen {

// Reads past the system's cache (O_DIRECT, FILE_FLAG_NO_BUFFERING) want offsets,
// lengths and memory aligned to the device's logical block size; 4096 is a
// multiple of every size in use.
inline constexpr std::size_t kDirectAlignBytes = 4096;

// Memory whose start is aligned, for reads that must land on aligned addresses.
class AlignedBuffer {
 public:
  // Makes room for `bytes` starting at a multiple of `align` (a power of two);
  // keeps what is there when it is already big enough and so aligned.
  void Reserve(std::size_t bytes, std::size_t align);
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t align_ = 0;
};

// Reads whole blocks: `bytes` (a multiple of the alignment) at an aligned
// `offset` into aligned memory; `got` fewer only at the end of the volume.
using AlignedReadFn = std::function<Outcome(std::uint64_t offset, std::span<std::uint8_t> blocks, std::size_t& got)>;

// Reads any range through `buffer`: each piece is widened to whole blocks of
// `align` bytes, read by `readBlocks`, and its wanted part copied out. Stops
// at the end of the volume, which `got` then shows.
Outcome ReadThroughAlignedBuffer(AlignedBuffer& buffer, std::size_t align, std::uint64_t offset,
                                 std::span<std::uint8_t> into, std::size_t& got, const AlignedReadFn& readBlocks);

}  // namespace kallowen
