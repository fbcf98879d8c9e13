/*
 * Sends an image to a sink front to back, as head, zero gap and tail, and hands back the first
 * failed write's outcome without writing further.
 */
#include "core/layout_writer.h"

#include <algorithm>
#include <vector>

#include "core/capacity.h"

namespace kallowen {
namespace {

Outcome WriteInChunks(ByteSink& sink, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A 9 MiB span goes out as 4, 4 and 1 MiB.
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kWriteChunkBytes));
    Outcome outcome = sink.WriteAt(offset, bytes.first(piece));
    if (!outcome.ok()) return outcome;
    offset += piece;
    bytes = bytes.subspan(piece);
  }
  return Outcome::Success();
}

}  // namespace

Outcome WriteExpandedLayout(const WorkingImage& image, std::uint64_t gapBytes, ByteSink& sink) {
  // Guards first(HeadSize) and subspan(HeadSize) below, which are undefined on a shorter span.
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, {});
  }
  const std::span<const std::uint8_t> bytes = image.Bytes();

  if (Outcome outcome = sink.WriteAt(0, bytes.first(HeadSize)); !outcome.ok()) return outcome;
  if (gapBytes > 0) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(gapBytes), 0);
    if (Outcome outcome = WriteInChunks(sink, HeadSize, zeros); !outcome.ok()) return outcome;
  }
  // An image of exactly HeadSize bytes has an empty tail: the loop writes nothing and succeeds.
  return WriteInChunks(sink, HeadSize + gapBytes, bytes.subspan(HeadSize));
}

}  // namespace kallowen
