#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/outcome.h"
#include "core/stdio_file.h"
#include "core/working_image.h"

namespace kallowen {

// Replaces the working image with the whole content of the file at `path`.
// It is released first, so any failure leaves it empty. Any length up to
// WorkingImage::kMaxBytes is accepted; the content is not looked at. A file
// that reports a length of 0 yet has content (one the system makes up as it
// is read, in /proc) is refused with Status::LengthUnknown.
Outcome LoadImageFile(WorkingImage& image, const std::string& path);

// Writes what `content` puts into a fresh file at `target`; `content` writes
// the whole of it, and the file is then flushed to the device and closed.
//
// A regular file (or a new one) is written as a temporary file beside it,
// flushed to disk and renamed over the target, so a failed save leaves an
// existing file as it was. The temporary file has the old file's mode (and
// owner and group, where the process may set them) from its creation; it is
// named pending for RemoveTemporaryFilesOnInterrupt while it exists. A block
// device (a drive; on Windows a "\\.\f:" path) is refused with
// Status::TargetIsDevice, opening nothing: only the stick write, with its
// checks, writes onto a drive. Other targets (pipes, character devices) are
// written in place, write-only. Every failure after opening (write, seek,
// flush, close) is a failure.
using OutputContent = std::function<Outcome(StdioFile& file)>;
Outcome WriteOutputFile(const std::string& target, const OutputContent& content);

// Writes the working image to `target` in the expanded layout with `gapBytes`
// zero bytes after the head, as WriteOutputFile places it. Refuses with
// Status::NoImage, touching nothing, when the image holds fewer than HeadSize bytes.
Outcome WriteImage(const WorkingImage& image, const std::string& target, std::uint64_t gapBytes);

// Refuses with Status::SameFile an output that is the input file itself (the
// same device and inode, links followed), as cp does: writing it would
// destroy the source before it is read or replace it with its own copy. For
// convert and dump; the window's save over the image it opened is sound (the
// image is held in memory) and does not ask.
Outcome CheckOutputIsNotInput(const std::string& input, const std::string& output);

}  // namespace kallowen
