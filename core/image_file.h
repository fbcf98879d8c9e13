#pragma once

#include <cstdint>
#include <string>

#include "core/outcome.h"
#include "core/working_image.h"

namespace kallowen {

enum class WriteMode {
  Create,  // "w+b": create the target or replace an existing one
  Update,  // "r+b": write into an existing target in place, without truncating it
};

// Replaces the working image with the whole content of the file at `path`.
// It is released first, so any failure leaves it empty. Any length up to
// WorkingImage::kMaxBytes is accepted; the content is not looked at.
Outcome LoadImageFile(WorkingImage& image, const std::string& path);

// Writes the working image to `target` in the expanded layout with `gapBytes`
// zero bytes after the head. Refuses with Status::NoImage, touching nothing,
// when the image holds fewer than HeadSize bytes.
//
// Create on a regular file (or a new one) writes a temporary file beside it,
// flushes it to disk and renames it over the target, so a failed save leaves
// an existing file as it was. Other targets (devices) are written in place.
// Update writes in place; bytes beyond the written length keep their content.
// Every failure after opening (write, seek, flush, close) is a failure.
Outcome WriteImage(const WorkingImage& image, const std::string& target, WriteMode mode,
                   std::uint64_t gapBytes);

}  // namespace kallowen
