#include "volume/fatx_volume_check.h"

#include "volume/raw_volume.h"
#include "volume/volume_medium.h"

namespace kallowen {
namespace {

class VolumeSource final : public ByteSource {
 public:
  explicit VolumeSource(RawVolume& volume) : volume_(volume) {}

  std::uint64_t SizeBytes() const override { return volume_.SizeBytes(); }

  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t got = 0;
    Outcome outcome = volume_.ReadAt(offset, into, got);
    // The volume ended before the length it reported at opening.
    if (outcome.ok() && got < into.size()) return Outcome::Failure(Status::ReadFailed, volume_.Path());
    return outcome;
  }

 private:
  RawVolume& volume_;
};

}  // namespace

FatxCheckResult CheckVolume(const std::string& volumePath, const AccessContext& context) {
  VolumeMedium medium;  // a qcow2 image's guest disk, or the volume itself
  if (Outcome opened = medium.Open(volumePath, VolumeMedium::Access::Read, context); !opened.ok()) {
    FatxCheckResult failed;
    failed.outcome = std::move(opened);
    return failed;
  }
  if (medium.IsQcow2()) return CheckFatx(medium);
  return CheckVolume(medium.Raw());
}

FatxCheckResult CheckVolume(RawVolume& volume) {
  // A file the system makes up as it is read (/proc) reports 0 bytes, yet has
  // content: its length is no medium's size.
  if (volume.SizeBytes() == 0) {
    std::uint8_t probe = 0;
    std::size_t got = 0;
    if (volume.ReadAt(0, std::span(&probe, 1), got).ok() && got != 0) {
      FatxCheckResult unknown;
      unknown.outcome = Outcome::Failure(Status::LengthUnknown, volume.Path());
      return unknown;
    }
  }
  VolumeSource source(volume);
  return CheckFatx(source);
}

}  // namespace kallowen
