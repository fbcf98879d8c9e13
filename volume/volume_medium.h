#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/byte_medium.h"
#include "volume/raw_volume.h"

namespace kallowen {

// A drive or an image file as a medium a FATX volume lives on, through the
// program's raw volume: for reading, shared; for changes, exclusively, refused
// (DeviceBusy) while a stick is mounted or claimed, or a file has another writer.
class VolumeMedium final : public ByteMedium {
 public:
  enum class Access { Read, Change };

  // Opens through `context`: its opener, and whether the user may be asked.
  Outcome Open(const std::string& path, Access access, const AccessContext& context);
  Outcome Close();  // what the close reported; also done, unreported, on destruction

  const std::string& Path() const { return volume_.Path(); }
  const RawVolume& Raw() const { return volume_; }

  std::uint64_t SizeBytes() const override { return volume_.SizeBytes(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override;

 private:
  RawVolume volume_;
};

}  // namespace kallowen
