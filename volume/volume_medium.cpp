/*
 * Presents one open path as a medium of bytes, either the raw volume itself or the guest disk
 * inside a qcow2 image. Open looks at the first bytes once and decides; from then on a non-null
 * qcow2_ sends SizeBytes, ReadAt, WriteAt and Flush to the guest disk. The image does its own
 * input and output through the same volume_, so it has to be flushed and dropped before that
 * volume closes.
 */
#include "volume/volume_medium.h"

#include "core/qcow2/qcow2_medium.h"
#include "core/qcow2/qemu_locks.h"

namespace kallowen {

// A qcow2 image over the raw volume of its file, with QEMU's locks held.
struct VolumeMedium::Qcow2Image final : public Qcow2Host {
  explicit Qcow2Image(RawVolume& volume) : volume(volume) {}
  std::uint64_t SizeBytes() const override { return volume.SizeBytes(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) override {
    return volume.ReadAt(offset, into, got);
  }
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return volume.WriteAt(offset, bytes);
  }
  Outcome Flush() override { return volume.Flush(); }
  const std::string& Path() const override { return volume.Path(); }

  // Refers to the volume_ of the owning VolumeMedium and does not own it.
  RawVolume& volume;
  // Declared before the medium, so destroyed after it: the locks outlast whatever the medium still
  // does.
  QemuImageLocks locks;
  Qcow2Medium medium;
};

VolumeMedium::VolumeMedium() = default;
VolumeMedium::~VolumeMedium() { (void)Close(); }

Outcome VolumeMedium::Open(const std::string& path, Access access, const AccessContext& context) {
  // An image from an earlier Open refers to volume_, so it goes before volume_ is opened anew.
  qcow2_.reset();
  Outcome opened = volume_.Open(path, access == Access::Change ? RawVolume::Access::ExclusiveUpdate : RawVolume::Access::Read,
                                context);
  if (!opened.ok()) return opened;
  std::uint8_t magic[4] = {};
  std::size_t got = 0;
  // A failed or short read is no error here: a file of 3 bytes gives got == 3 and simply stays a
  // raw volume.
  if (volume_.ReadAt(0, magic, got).ok() && got == sizeof magic && StartsAsQcow2(magic)) return OpenQcow2(access);
  return opened;
}

Outcome VolumeMedium::OpenQcow2(Access access) {
  auto image = std::make_unique<Qcow2Image>(volume_);
  // The locks come before the medium reads any qcow2 structure, so that the emulator cannot be
  // changing it meanwhile.
  Outcome outcome = image->locks.Take(volume_.Path(), access == Access::Change);
  if (outcome.ok()) {
    outcome = image->medium.Open(*image, access == Access::Change ? Qcow2Medium::Access::Change : Qcow2Medium::Access::Read);
  }
  if (!outcome.ok()) {
    (void)volume_.Close();  // the refusal is the one to tell
    return outcome;
  }
  qcow2_ = std::move(image);
  return outcome;
}

Outcome VolumeMedium::Close() {
  // The flush needs both the image and the open volume, so it comes first. A failed flush does not
  // stop the close, and its outcome wins over the one from closing.
  Outcome outcome = qcow2_ ? qcow2_->medium.Flush() : Outcome::Success();
  qcow2_.reset();
  if (volume_.IsOpen()) {
    Outcome closed = volume_.Close();
    if (outcome.ok()) outcome = std::move(closed);
  }
  return outcome;
}

std::uint64_t VolumeMedium::SizeBytes() const { return qcow2_ ? qcow2_->medium.SizeBytes() : volume_.SizeBytes(); }

Outcome VolumeMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (qcow2_) return qcow2_->medium.ReadAt(offset, into);
  std::size_t got = 0;
  Outcome outcome = volume_.ReadAt(offset, into, got);
  // The volume ended before the length it reported at opening.
  if (outcome.ok() && got < into.size()) return Outcome::Failure(Status::ReadFailed, volume_.Path());
  return outcome;
}

Outcome VolumeMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (qcow2_) return qcow2_->medium.WriteAt(offset, bytes);
  return volume_.WriteAt(offset, bytes);
}

Outcome VolumeMedium::Flush() { return qcow2_ ? qcow2_->medium.Flush() : volume_.Flush(); }

}  // namespace kallowen
