#pragma once

#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "core/image_kind.h"
#include "core/working_image.h"

namespace kallowen::cli {

// Loads IMAGE for convert and write; an image must hold at least the head.
// Prints the error and gives its exit code when it cannot be used.
std::optional<ExitCode> LoadUsableImage(WorkingImage& image, const std::string& path);

// " (it starts like a gzip file: unpack it first)" for a packed input, "" otherwise.
std::string KindHint(ImageKind kind);

}  // namespace kallowen::cli
