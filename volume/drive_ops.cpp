/*
 * Moves whole images between a drive and memory: reads a volume into a WorkingImage, looks at its
 * first bytes for the FATX signature, writes an image out in expanded layout, and dumps a volume
 * to a file. A write depends on an earlier probe, because the MediumId that ProbeDrive returns is
 * what WriteStick compares with the medium it finds. Each operation opens its own RawVolume and
 * hands back the first failure as an Outcome. Reads release the caller's image before anything
 * else, so a failed open leaves it empty and not stale.
 */
#include "volume/drive_ops.h"

#include <algorithm>

#include "core/image_file.h"
#include "core/layout_writer.h"

namespace kallowen {
namespace {

// Between the layout writer and the volume: paces the write run by run
// (kStickRunBytes each) and tells the observer how far the write is.
class StickSink final : public ByteSink {
 public:
  StickSink(RawVolume& volume, const ProgressStepScope& step) : volume_(volume), step_(step) {}

  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // The bytes are counted only after the volume took them, so a failed write never enters a run
    // or the progress.
    if (Outcome outcome = volume_.WriteAt(offset, bytes); !outcome.ok()) return outcome;
    // Example: after 100 bytes at 0, a write at 500 differs from 0 + 100, so the run 0..99 is
    // ended and a new one starts at 500. The bytes just written belong to the new run.
    if (offset != runStart_ + runBytes_) {  // the writer skipped ahead: a run ends at the gap
      if (Outcome outcome = EndRun(); !outcome.ok()) return outcome;
      runStart_ = offset;
    }
    written_ += bytes.size();
    runBytes_ += bytes.size();
    // Tested after adding, so a run may end somewhat longer than kStickRunBytes. A last, shorter
    // run is not ended here; WriteStick's Flush follows it.
    if (runBytes_ >= kStickRunBytes) {
      if (Outcome outcome = EndRun(); !outcome.ok()) return outcome;
    }
    step_.Advanced(written_);
    return Outcome::Success();
  }

 private:
  // Passes the finished run together with the one before it, then shifts them along. With runs of
  // R bytes from 0, the calls are (0, R, 0, 0), then (R, R, 0, R); zero previous bytes mean there
  // is no earlier run.
  Outcome EndRun() {
    if (runBytes_ == 0) return Outcome::Success();
    const Outcome paced = volume_.PaceWrite(runStart_, runBytes_, previousStart_, previousBytes_);
    previousStart_ = runStart_;
    previousBytes_ = runBytes_;
    runStart_ += runBytes_;
    runBytes_ = 0;
    return paced;
  }

  RawVolume& volume_;
  const ProgressStepScope& step_;
  std::uint64_t written_ = 0;
  std::uint64_t runStart_ = 0, runBytes_ = 0;            // written, not yet on its way
  std::uint64_t previousStart_ = 0, previousBytes_ = 0;  // on its way, not yet waited for
};

}  // namespace

Outcome ReadDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                  std::uint64_t offset, std::uint64_t count, ProgressObserver* progress) {
  image.Release();
  // Checked before the allocation, and it also bounds the size narrowed to 32 bits for Fill below.
  if (count > static_cast<std::uint64_t>(WorkingImage::kMaxBytes)) {
    return Outcome::Failure(Status::TooLarge, volumePath);
  }
  RawVolume volume;
  if (Outcome outcome = volume.Open(volumePath, Access::Read, context); !outcome.ok()) return outcome;

  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(count));
  const ProgressStepScope step(progress, ProgressStep::Reading, count);
  std::size_t done = 0;
  while (done < count) {  // in pieces, so the reading can be shown
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kWriteChunkBytes, count - done));
    std::size_t got = 0;
    if (Outcome outcome = volume.ReadAt(offset + done, {bytes.get() + done, piece}, got); !outcome.ok()) {
      return outcome;
    }
    done += got;
    step.Advanced(done);
    if (got < piece) break;  // the end of the volume
  }
  // Only the first `done` bytes were ever set, so the image's size is what was read, not `count`.
  // A volume that ends early is a success with a smaller image.
  image.Fill(std::move(bytes), static_cast<std::int32_t>(done));
  return volume.Close();
}

ProbeResult ProbeDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context) {
  ProbeResult result;
  image.Release();
  RawVolume volume;
  result.outcome = volume.Open(volumePath, Access::Read, context);
  if (!result.outcome.ok()) return result;
  result.medium = volume.Medium();
  result.sizeBytes = volume.SizeBytes();

  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kFatxSignature.size());
  std::size_t got = 0;
  result.outcome = volume.ReadAt(0, {bytes.get(), kFatxSignature.size()}, got);
  if (!result.outcome.ok()) return result;
  image.Fill(std::move(bytes), static_cast<std::int32_t>(got));
  // The length is compared first: a volume shorter than the signature is not FATX, and the
  // comparison never runs past the bytes read.
  result.isFatx = got == kFatxSignature.size() &&
                  std::equal(kFatxSignature.begin(), kFatxSignature.end(), image.ImageBuffer());
  (void)volume.Close();  // read-only: nothing to lose
  return result;
}

Outcome WriteStick(const WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                   const MediumId& probed, StickCapacity capacity, ProgressObserver* progress,
                   const ReadBack& readBack) {
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, volumePath);
  }
  // Where the exclusive open itself acts on the medium, a shared look comes first, so a swapped
  // stick is refused before that open touches it. `look` leaves scope before the exclusive open.
  if (ExclusiveOpenActsOnMedium()) {
    RawVolume look;
    if (Outcome outcome = look.Open(volumePath, Access::Read, context); !outcome.ok()) return outcome;
    if (!(look.Medium() == probed)) return Outcome::Failure(Status::MediumChanged, volumePath);
  }
  RawVolume volume;
  if (Outcome outcome = volume.Open(volumePath, Access::ExclusiveUpdate, context); !outcome.ok()) {
    return outcome;
  }
  // Needed even after the look above, since the stick could change between the two opens; this
  // checks the very handle that will be written.
  if (!(volume.Medium() == probed)) return Outcome::Failure(Status::MediumChanged, volumePath);

  const std::uint64_t gap = GapSize(capacity);
  {
    // The block keeps the Writing step alive until Flush has returned, and ends it before any
    // read-back.
    const ProgressStepScope step(progress, ProgressStep::Writing,
                                 ExpandedSize(static_cast<std::uint64_t>(image.ImageSize()), gap));
    StickSink sink(volume, step);
    if (Outcome outcome = WriteExpandedLayout(image, gap, sink); !outcome.ok()) return outcome;
    if (Outcome outcome = volume.Flush(); !outcome.ok()) return outcome;
  }
  // What the callback finds does not enter the returned Outcome, so the caller has to collect it
  // there.
  if (readBack) {
    if (Outcome outcome = volume.PrepareReadBack(); !outcome.ok()) return outcome;
    readBack(volume);
  }
  return volume.Close();
}

Outcome DumpDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                  const std::string& outPath, std::uint64_t bytes, ProgressObserver* progress) {
  // The drive is closed again before the file is written, and a failed read writes no file.
  if (Outcome outcome = ReadDrive(image, volumePath, context, 0, bytes, progress); !outcome.ok()) return outcome;
  return WriteImage(image, outPath, 0);
}

}  // namespace kallowen
