#include "volume/drive_ops.h"

#include <algorithm>

#include "core/image_file.h"

namespace kallowen {

Outcome ReadDrive(WorkingImage& image, const std::string& volumePath, std::uint64_t offset,
                  std::uint64_t count) {
  image.Release();
  if (count > static_cast<std::uint64_t>(WorkingImage::kMaxBytes)) {
    return Outcome::Failure(Status::TooLarge, volumePath);
  }
  RawVolume volume;
  if (Outcome outcome = volume.Open(volumePath, RawVolume::Access::Read); !outcome.ok()) return outcome;

  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(count));
  std::size_t got = 0;
  if (Outcome outcome = volume.ReadAt(offset, {bytes.get(), static_cast<std::size_t>(count)}, got);
      !outcome.ok()) {
    return outcome;
  }
  image.Fill(std::move(bytes), static_cast<std::int32_t>(got));
  return volume.Close();
}

ProbeResult ProbeDrive(WorkingImage& image, const std::string& volumePath) {
  ProbeResult result;
  image.Release();
  RawVolume volume;
  result.outcome = volume.Open(volumePath, RawVolume::Access::Read);
  if (!result.outcome.ok()) return result;
  result.medium = volume.Medium();

  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kFatxSignature.size());
  std::size_t got = 0;
  result.outcome = volume.ReadAt(0, {bytes.get(), kFatxSignature.size()}, got);
  if (!result.outcome.ok()) return result;
  image.Fill(std::move(bytes), static_cast<std::int32_t>(got));
  result.isFatx = got == kFatxSignature.size() &&
                  std::equal(kFatxSignature.begin(), kFatxSignature.end(), image.ImageBuffer());
  volume.Close();  // read-only: nothing to lose
  return result;
}

Outcome WriteStick(const WorkingImage& image, const std::string& volumePath, const MediumId& probed,
                   StickCapacity capacity, const VolumeSinkWrapper& wrap) {
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, volumePath);
  }
  // Look before taking the volume: an exclusive open may dismount whatever file
  // system is on it, which must not happen to a stick swapped in since the probe.
  {
    RawVolume look;
    if (Outcome outcome = look.Open(volumePath, RawVolume::Access::Read); !outcome.ok()) return outcome;
    if (!(look.Medium() == probed)) return Outcome::Failure(Status::MediumChanged, volumePath);
  }
  RawVolume volume;
  if (Outcome outcome = volume.Open(volumePath, RawVolume::Access::ExclusiveUpdate); !outcome.ok()) {
    return outcome;
  }
  if (!(volume.Medium() == probed)) return Outcome::Failure(Status::MediumChanged, volumePath);

  const std::unique_ptr<ByteSink> wrapped = wrap ? wrap(volume) : nullptr;
  ByteSink& sink = wrapped ? *wrapped : static_cast<ByteSink&>(volume);
  if (Outcome outcome = WriteExpandedLayout(image, GapSize(capacity), sink); !outcome.ok()) {
    return outcome;
  }
  if (Outcome outcome = volume.Flush(); !outcome.ok()) return outcome;
  return volume.Close();
}

Outcome DumpDrive(WorkingImage& image, const std::string& volumePath, const std::string& outPath,
                  std::uint64_t bytes) {
  if (Outcome outcome = ReadDrive(image, volumePath, 0, bytes); !outcome.ok()) return outcome;
  return WriteImage(image, outPath, WriteMode::Create, 0);
}

}  // namespace kallowen
