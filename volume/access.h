#pragma once

#include <cstdint>

namespace kallowen {

// How a volume is opened: what RawVolume asks for and what a VolumeOpener
// gives. Their own header, so the volume and the openers need not know each other.
enum class Access {
  Read,             // shared, read-only
  UncachedRead,     // read-only, past the system's cache: what the device holds (read-back)
  ExclusiveUpdate,  // read-write, never truncated; refused (DeviceBusy) while mounted, claimed
                    // or, for a file standing in for a device, while another writer has it
};

// Which medium a volume held when it was opened. A stick write compares this
// with what the probe saw, so it never lands on a stick swapped in since.
struct MediumId {
  std::uint64_t device = 0;    // Linux: st_rdev of a block device; st_dev ^ st_ino of a regular file
  std::uint64_t sequence = 0;  // Linux: the disk sequence number, which changes with the medium
  bool operator==(const MediumId&) const = default;
};

}  // namespace kallowen
