/*
 * Adapts a raw volume to the medium interface, passing calls straight on except that a short read
 * becomes a failure.
 */
#include "volume/volume_medium.h"

namespace kallowen {

Outcome VolumeMedium::Open(const std::string& path, Access access, const AccessContext& context) {
  return volume_.Open(path, access == Access::Change ? RawVolume::Access::ExclusiveUpdate : RawVolume::Access::Read,
                      context);
}

// Closing a medium that is not open succeeds, so a second Close does no harm.
Outcome VolumeMedium::Close() { return volume_.IsOpen() ? volume_.Close() : Outcome::Success(); }

Outcome VolumeMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  // RawVolume counts a short read as success: 1000 bytes of 4096 come back ok, and `got` alone
  // shows the gap.
  Outcome outcome = volume_.ReadAt(offset, into, got);
  // The volume ended before the length it reported at opening.
  if (outcome.ok() && got < into.size()) return Outcome::Failure(Status::ReadFailed, volume_.Path());
  return outcome;
}

Outcome VolumeMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return volume_.WriteAt(offset, bytes);
}

Outcome VolumeMedium::Flush() { return volume_.Flush(); }

}  // namespace kallowen
