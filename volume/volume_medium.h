#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/byte_medium.h"
#include "volume/raw_volume.h"

namespace kallowen {

// A drive or an image file as a medium a FATX volume lives on, through the
// program's raw volume: for reading, shared; for changes, exclusively, refused
// (DeviceBusy) while a stick is mounted or claimed, or a file has another writer.
//
// A file that starts as a QEMU qcow2 image ("QFI\xfb") is its guest disk
// instead (core/qcow2/qcow2_medium.h), under QEMU's own locks: refused with
// ImageInUse while the emulator has it open, and closed to the emulator
// while it is open here. Recognised by its contents, whatever its name.
class VolumeMedium final : public ByteMedium {
 public:
  enum class Access { Read, Change };

  VolumeMedium();
  ~VolumeMedium() override;  // Close(), unreported

  // Opens through `context`: its opener, and whether the user may be asked.
  Outcome Open(const std::string& path, Access access, const AccessContext& context);
  Outcome Close();  // what the close reported (a qcow2 image's last changes committed first)

  const std::string& Path() const { return volume_.Path(); }
  const RawVolume& Raw() const { return volume_; }
  RawVolume& Raw() { return volume_; }
  bool IsQcow2() const { return qcow2_ != nullptr; }

  std::uint64_t SizeBytes() const override;
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override;

 private:
  struct Qcow2Image;
  Outcome OpenQcow2(Access access);

  RawVolume volume_;
  std::unique_ptr<Qcow2Image> qcow2_;
};

}  // namespace kallowen
