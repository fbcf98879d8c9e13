// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/disk/console_disk.h"

#include <array>
#include <cerrno>

#include "core/fatx/format.h"

namespace kallowen {
namespace {

// Decides whether a medium is a console disk from its first bytes, its partition map and the first
// bytes of each partition. ReadConsoleDisk runs once from start to end: size, sector 0, refurb
// sector, map, then the partition headers. The first failed read ends it, and IsLockedRead turns
// that failure into the locked flag.
constexpr int kWindowsIoDevice = 1117;  // ERROR_IO_DEVICE: a request the device refuses

}  // namespace

bool IsLockedRead(const Outcome& outcome) {
  if (outcome.status != Status::ReadFailed) return false;
  // windowsError tells which numbering osError uses, so the number is compared only with the
  // constant of that system.
  return outcome.windowsError ? outcome.osError == kWindowsIoDevice : outcome.osError == EIO;
}

const DiskPartition* ConsoleDisk::Find(char letter) const {
  for (const DiskPartition& partition : partitions) {
    if (partition.letter == letter) return &partition;
  }
  return nullptr;
}

ConsoleDisk ReadConsoleDisk(ByteSource& disk) {
  ConsoleDisk result;
  const std::uint64_t diskBytes = disk.SizeBytes();
  if (diskBytes < kConfigAreaBytes) return result;
  std::array<std::uint8_t, kDiskSectorBytes> sector0{};
  if (Outcome outcome = disk.ReadAt(0, sector0); !outcome.ok()) {
    result.locked = IsLockedRead(outcome) && diskBytes >= kRetailDiskBytes;
    result.outcome = std::move(outcome);
    return result;
  }
  // A memory unit's volume starts at byte 0; a disk's config area never does.
  if (HasFatxSignature(std::span(sector0).first(kFatxSignature.size()))) return result;
  std::array<std::uint8_t, 4> refurb{};
  if (Outcome outcome = disk.ReadAt(kRefurbOffset, refurb); !outcome.ok()) {
    result.locked = IsLockedRead(outcome) && diskBytes >= kRetailDiskBytes;
    result.outcome = std::move(outcome);
    return result;
  }
  result.refurb = ReadRefurbSignature(refurb);
  // A table without a usable entry still counts: it gives an empty list, not nullopt, so the
  // retail map is not tried and isConsoleDisk stays false.
  if (auto table = ReadPartInfo(sector0, diskBytes)) {
    result.partInfo = true;
    result.partitions = std::move(*table);
  } else {
    result.partitions = RetailPartitions(diskBytes);
  }
  bool anyFatx = false;
  for (const DiskPartition& partition : result.partitions) {
    std::array<std::uint8_t, kFatxSignature.size()> head{};
    bool fatx = false;
    // F: on a disk one byte longer than kRetailFOffset is 1 byte long; reading a whole signature
    // there would run past the disk's end.
    if (partition.sizeBytes >= head.size()) {
      if (Outcome outcome = disk.ReadAt(partition.offsetBytes, head); !outcome.ok()) {
        result.locked = IsLockedRead(outcome) && diskBytes >= kRetailDiskBytes;
        result.outcome = std::move(outcome);
        return result;
      }
      fatx = HasFatxSignature(head);
    }
    // Pushed for a partition too small to read as well, so that index i here and in partitions
    // means the same one.
    result.fatxHeader.push_back(fatx);
    anyFatx = anyFatx || fatx;
  }
  result.isConsoleDisk = anyFatx;
  return result;
}

}  // namespace kallowen
