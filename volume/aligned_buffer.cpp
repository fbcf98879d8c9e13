/*
 * Serves reads of any range from a reader that takes only whole aligned blocks, using a reusable
 * buffer allocated larger than asked so that an aligned start lies inside it.
 */
#include "volume/aligned_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/layout_writer.h"

namespace kallowen {

void AlignedBuffer::Reserve(std::size_t bytes, std::size_t align) {
  if (bytes <= size_ && align_ % align == 0 && data_ != nullptr) return;
  storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes + align);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage_.get());
  // A start of 4112 with align 4096 is 16 past a boundary, so data_ moves on 4080 bytes; the outer
  // remainder leaves an aligned start where it is.
  data_ = storage_.get() + ((align - start % align) % align);
  size_ = bytes;
  align_ = align;
}

Outcome ReadThroughAlignedBuffer(AlignedBuffer& buffer, std::size_t align, std::uint64_t offset,
                                 std::span<std::uint8_t> into, std::size_t& got, const AlignedReadFn& readBlocks) {
  got = 0;
  // One piece of the layout writer's size fits whole, at any offset.
  buffer.Reserve(static_cast<std::size_t>(kWriteChunkBytes) + align, align);
  while (got < into.size()) {
    const std::uint64_t want = offset + got;
    // For 100 bytes at offset 5000 with align 4096, start is 4096, skip 904, and one block of 4096
    // is read.
    const std::uint64_t start = want / align * align;
    const std::size_t skip = static_cast<std::size_t>(want - start);
    const std::size_t need = std::min(into.size() - got, buffer.size() - skip);
    const std::size_t blocks = (skip + need + align - 1) / align * align;
    std::size_t read = 0;
    if (Outcome outcome = readBlocks(start, {buffer.data(), blocks}, read); !outcome.ok()) return outcome;
    if (read <= skip) break;  // the end of the volume
    const std::size_t useful = std::min(need, read - skip);
    std::memcpy(into.data() + got, buffer.data() + skip, useful);
    got += useful;
    if (useful < need) break;
  }
  return Outcome::Success();
}

}  // namespace kallowen
