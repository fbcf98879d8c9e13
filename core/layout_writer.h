#pragma once

#include <cstdint>

#include "core/byte_sink.h"
#include "core/outcome.h"
#include "core/working_image.h"

namespace kallowen {

// The tail is written in pieces of this size, so a sink can report progress.
inline constexpr std::uint64_t kWriteChunkBytes = 4u << 20;

// Bytes the target receives for an image of `imageBytes` and a gap of `gapBytes`.
constexpr std::uint64_t ExpandedSize(std::uint64_t imageBytes, std::uint64_t gapBytes) {
  return imageBytes + gapBytes;
}

// Writes the expanded layout into `sink`:
//   offset 0             HeadSize bytes   image bytes 0 .. 8191 (the head)
//   offset 8192          gap bytes        zero (free allocation-table entries)
//   offset 8192 + gap    N - 8192 bytes   image bytes 8192 .. N-1 (the tail)
// Refuses with Status::NoImage, writing nothing, when the image holds fewer
// than HeadSize bytes.
Outcome WriteExpandedLayout(const WorkingImage& image, std::uint64_t gapBytes, ByteSink& sink);

}  // namespace kallowen
