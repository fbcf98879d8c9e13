#include "cli/commands.h"
#include "cli/failure_text.h"
#include "cli/image_source.h"
#include "core/capacity.h"
#include "core/image_file.h"

namespace kallowen::cli {

std::optional<ExitCode> LoadUsableImage(WorkingImage& image, const std::string& path) {
  if (const Outcome loaded = LoadImageFile(image, path); !loaded.ok()) return Fail(loaded, Side::Input);
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    PrintError(path + ": holds " + std::to_string(image.ImageSize()) + " bytes; an image needs at least " +
               std::to_string(HeadSize));
    return kExitCannotRead;
  }
  return std::nullopt;
}

ExitCode RunConvert(const std::string& imagePath, const std::string& out, StickCapacity capacity) {
  if (const Outcome distinct = CheckOutputIsNotInput(imagePath, out); !distinct.ok()) {
    return Fail(distinct, Side::Output);
  }
  WorkingImage image;
  if (const auto failed = LoadUsableImage(image, imagePath)) return *failed;
  // The same writer as the window's save: a temporary file beside OUT, flushed,
  // then renamed over it, so a failure leaves no partial file.
  if (const Outcome written = WriteImage(image, out, WriteMode::Create, GapSize(capacity)); !written.ok()) {
    return Fail(written, Side::Output);
  }
  return kExitOk;
}

}  // namespace kallowen::cli
