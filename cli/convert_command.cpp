#include <cstdio>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/failure_text.h"
#include "cli/image_source.h"
#include "core/capacity.h"
#include "core/image_file.h"

namespace kallowen::cli {

std::string KindHint(ImageKind kind) {
  const char* packed = nullptr;
  switch (kind) {
    case ImageKind::Gzip: packed = "a gzip"; break;
    case ImageKind::Xz: packed = "an xz"; break;
    case ImageKind::Zstd: packed = "a zstd"; break;
    case ImageKind::Zip: packed = "a ZIP"; break;
    case ImageKind::Fatx:
    case ImageKind::Unknown: return {};
  }
  return std::string(" (it starts like ") + packed + " file: unpack it first)";
}

std::optional<ExitCode> LoadUsableImage(WorkingImage& image, const std::string& path) {
  if (const Outcome loaded = LoadImageFile(image, path); !loaded.ok()) return Fail(loaded, Side::Input);
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    PrintError(path + ": holds " + std::to_string(image.ImageSize()) + " bytes; an image needs at least " +
               std::to_string(HeadSize) + KindHint(RecogniseImage(image.Bytes())));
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
  // A converter converts what it is given; what is not a FATX volume is said.
  if (const ImageKind kind = RecogniseImage(image.Bytes()); kind != ImageKind::Fatx) {
    const std::string why = kind == ImageKind::Unknown ? " (it does not start with \"FATX\")" : KindHint(kind);
    PrintErr("kallowen-cli: warning: %s is not a FATX volume%s; writing it all the same\n",
                 imagePath.c_str(), why.c_str());
  }
  // The same writer as the window's save: a temporary file beside OUT, flushed,
  // then renamed over it, so a failure leaves no partial file.
  if (const Outcome written = WriteImage(image, out, GapSize(capacity)); !written.ok()) {
    return Fail(written, Side::Output);
  }
  return kExitOk;
}

}  // namespace kallowen::cli
