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
// WorkingImage::kMaxBytes is accepted; the content is not looked at. A file
// that reports a length of 0 yet has content (one the system makes up as it
// is read, in /proc) is refused with Status::LengthUnknown.
Outcome LoadImageFile(WorkingImage& image, const std::string& path);

// Writes the working image to `target` in the expanded layout with `gapBytes`
// zero bytes after the head. Refuses with Status::NoImage, touching nothing,
// when the image holds fewer than HeadSize bytes.
//
// Create on a regular file (or a new one) writes a temporary file beside it,
// flushes it to disk and renames it over the target, so a failed save leaves
// an existing file as it was. The temporary file has the old file's mode (and
// owner and group, where the process may set them) from its creation; it is
// named pending for RemoveTemporaryFilesOnInterrupt while it exists. Create
// refuses a block device (a drive; on Windows a "\\.\f:" path) with
// Status::TargetIsDevice, opening nothing: only the stick write, with its
// checks, writes onto a drive. Other targets (character devices) are written
// in place.
// Update writes in place; bytes beyond the written length keep their content.
// Every failure after opening (write, seek, flush, close) is a failure.
Outcome WriteImage(const WorkingImage& image, const std::string& target, WriteMode mode,
                   std::uint64_t gapBytes);

// Refuses with Status::SameFile an output that is the input file itself (the
// same device and inode, links followed), as cp does: writing it would
// destroy the source before it is read or replace it with its own copy. For
// convert and dump; the window's save over the image it opened is sound (the
// image is held in memory) and does not ask.
Outcome CheckOutputIsNotInput(const std::string& input, const std::string& output);

}  // namespace kallowen
