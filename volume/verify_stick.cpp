/*
 * Checks a volume against an image by running the layout writer once more, into a sink that reads
 * where a real one would write. WriteExpandedLayout hands each piece to ComparingSink, which reads
 * the same range from the volume and answers with a failure at a difference or a failed read,
 * ending the run. VerifyStick then works out from what the sink recorded how the run ended.
 */
#include "volume/verify_stick.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/layout_writer.h"
#include "volume/raw_volume.h"

namespace kallowen {
namespace {

// Receives the layout as the writer would send it, and compares each piece
// with what the volume holds at that offset.
class ComparingSink final : public ByteSink {
 public:
  ComparingSink(RawVolume& volume, const ProgressStepScope& step) : volume_(volume), step_(step) {}

  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> expected) override {
    actual_.resize(expected.size());
    std::size_t got = 0;
    if (Outcome outcome = volume_.ReadAt(offset, actual_, got); !outcome.ok()) {
      readFailure = outcome;
      return outcome;
    }
    // Only the first `got` bytes are compared, since the rest of actual_ may be left over from an
    // earlier piece. If 100 of 512 bytes arrive at offset 4096 and all match, `same` is 100 and
    // the difference is put at 4196.
    const auto [mismatch, ignored] =
        std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(got), actual_.begin());
    const std::size_t same = static_cast<std::size_t>(mismatch - expected.begin());
    if (same < expected.size()) {  // a differing byte, or the volume ended early
      difference = offset + same;
      return Outcome::Failure(Status::ReadFailed, {});  // stops the layout writer
    }
    compared_ += expected.size();
    step_.Advanced(compared_);
    return Outcome::Success();
  }

  Outcome readFailure;
  std::optional<std::uint64_t> difference;

 private:
  RawVolume& volume_;
  const ProgressStepScope& step_;
  std::vector<std::uint8_t> actual_;
  std::uint64_t compared_ = 0;
};

}  // namespace

VerifyResult VerifyStick(const WorkingImage& image, RawVolume& volume, StickCapacity capacity,
                         ProgressObserver* progress) {
  VerifyResult result;
  const std::uint64_t gap = GapSize(capacity);
  const ProgressStepScope step(progress, ProgressStep::ReadingBack,
                               ExpandedSize(static_cast<std::uint64_t>(image.ImageSize()), gap));
  ComparingSink sink(volume, step);
  const Outcome compared = WriteExpandedLayout(image, gap, sink);
  // The sink's records are looked at before `compared`: a difference also reaches the writer as
  // ReadFailed, and would otherwise be reported as a volume that could not be read.
  if (!sink.readFailure.ok()) {
    result.outcome = sink.readFailure;
  } else if (sink.difference) {
    result.firstDifference = *sink.difference;
  } else if (!compared.ok()) {
    result.outcome = compared;  // an image too short to form a layout
  } else {
    result.matches = true;
  }
  return result;
}

VerifyResult VerifyStick(const WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                         StickCapacity capacity, ProgressObserver* progress) {
  RawVolume volume;
  if (Outcome opened = volume.Open(volumePath, Access::UncachedRead, context); !opened.ok()) {
    VerifyResult failed;
    failed.outcome = std::move(opened);
    return failed;
  }
  return VerifyStick(image, volume, capacity, progress);
}

}  // namespace kallowen
