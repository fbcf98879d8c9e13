#include "cli/verify.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/uncached_reader.h"
#include "core/layout_writer.h"

namespace kallowen::cli {
namespace {

// Receives the layout as the writer would send it, and compares each piece
// with what the volume holds at that offset.
class ComparingSink final : public ByteSink {
 public:
  ComparingSink(UncachedReader& reader, ProgressMeter& meter) : reader_(reader), meter_(meter) {}

  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> expected) override {
    actual_.resize(expected.size());
    std::size_t got = 0;
    if (Outcome outcome = reader_.ReadAt(offset, actual_, got); !outcome.ok()) {
      readFailure_ = outcome;
      return outcome;
    }
    const auto [mismatch, ignored] =
        std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(got), actual_.begin());
    const std::size_t same = static_cast<std::size_t>(mismatch - expected.begin());
    if (same < expected.size()) {  // a differing byte, or the volume ended early
      difference_ = offset + same;
      return Outcome::Failure(Status::ReadFailed, {});  // stops the layout writer
    }
    compared_ += expected.size();
    meter_.Update(compared_);
    return Outcome::Success();
  }

  Outcome readFailure_;
  std::optional<std::uint64_t> difference_;

 private:
  UncachedReader& reader_;
  ProgressMeter& meter_;
  std::vector<std::uint8_t> actual_;
  std::uint64_t compared_ = 0;
};

}  // namespace

VerifyResult VerifyExpandedLayout(const WorkingImage& image, std::uint64_t gapBytes,
                                  const std::string& volumePath, ProgressMeter& meter) {
  VerifyResult result;
  UncachedReader reader;
  if (result.outcome = reader.Open(volumePath); !result.outcome.ok()) return result;

  ComparingSink sink(reader, meter);
  const Outcome compared = WriteExpandedLayout(image, gapBytes, sink);
  if (!sink.readFailure_.ok()) {
    result.outcome = sink.readFailure_;
  } else if (sink.difference_) {
    result.firstDifference = *sink.difference_;
  } else if (!compared.ok()) {
    result.outcome = compared;  // an image too short to form a layout
  } else {
    result.matches = true;
  }
  return result;
}

}  // namespace kallowen::cli
